// Replays every seed of tests/fuzz/corpus/<target>/ through its fuzz target, so the ordinary build
// (any compiler, with the sanitizers in CI) runs the targets' checks on the saved inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int FuzzTranslator(const uint8_t* data, size_t size);
extern "C" int FuzzAnsi(const uint8_t* data, size_t size);
extern "C" int FuzzRecords(const uint8_t* data, size_t size);
extern "C" int FuzzWallFiles(const uint8_t* data, size_t size);
extern "C" int FuzzEvents(const uint8_t* data, size_t size);
extern "C" int FuzzBbsfiles(const uint8_t* data, size_t size);
extern "C" int FuzzTelnet(const uint8_t* data, size_t size);
extern "C" int FuzzDropFiles(const uint8_t* data, size_t size);

namespace {

struct Target {
  const char* corpus;                            // folder under tests/fuzz/corpus
  int (*run)(const uint8_t* data, size_t size);  // the target's entry point
};

const Target kTargets[] = {
    {"translator", FuzzTranslator}, {"ansi", FuzzAnsi},
    {"records", FuzzRecords},       {"wall_files", FuzzWallFiles},
    {"events", FuzzEvents},         {"bbsfiles", FuzzBbsfiles},
    {"telnet", FuzzTelnet},         {"drop_files", FuzzDropFiles},
};

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EverySeedPasses) {
  const std::filesystem::path dir =
      std::filesystem::path(GRAFFO_SOURCE_DIR) / "tests/fuzz/corpus" / GetParam().corpus;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  ASSERT_FALSE(seeds.empty()) << "no seeds in " << dir;
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.string());
    std::ifstream in(seed, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A target reports a broken check by aborting, which ends this program with the seed's name above.
    std::fprintf(stderr, "replaying %s\n", seed.string().c_str());
    EXPECT_EQ(GetParam().run(bytes.data(), bytes.size()), 0);
  }
}

std::string CorpusName(const ::testing::TestParamInfo<Target>& param) {
  return param.param.corpus;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets), CorpusName);

}  // namespace
