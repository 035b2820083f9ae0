// Shared test support: placeholder until the fixtures land.
