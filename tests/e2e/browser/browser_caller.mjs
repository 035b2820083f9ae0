// A caller in a real browser: headless chromium, driven over its DevTools protocol on a pipe, loads
// the graffo web page, waits for the tag prompt, types the tag and the answers a caller gives, and
// reads the screen back from the terminal's buffer at each step. Writes a screenshot of the tag
// prompt, and prints the wall shown once more. Exit 0 when it showed the tag and a key hung up.
// Usage: node browser_caller.mjs URL TAG SCREENSHOT.png
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [url, tag, screenshot] = process.argv.slice(2);
const stepMs = 10000;
const profile = mkdtempSync(join(tmpdir(), "graffo-chromium-"));
const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--remote-debugging-pipe",
              `--user-data-dir=${profile}`, "about:blank"];
// Chromium's sandbox refuses to start as root; an ordinary user keeps it.
if (process.getuid() === 0) args.unshift("--no-sandbox");
const browser = spawn(process.env.CHROMIUM || "/usr/bin/chromium", args,
                      { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
let browserLog = "";
browser.stdio[2].on("data", (d) => { browserLog += d; });

let nextId = 1, received = "";
const pending = new Map();
browser.stdio[4].on("data", (chunk) => {
  received += chunk;
  for (let end; (end = received.indexOf("\0")) >= 0;) {
    const message = JSON.parse(received.slice(0, end));
    received = received.slice(end + 1);
    const waiter = pending.get(message.id);
    if (!waiter) continue;
    pending.delete(message.id);
    if (message.error) waiter.reject(new Error(JSON.stringify(message.error)));
    else waiter.resolve(message.result);
  }
});
function call(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}

let session;
const evaluate = async (expression) =>
  (await call("Runtime.evaluate", { expression, returnByValue: true }, session)).result.value;
const screen = () => evaluate(`(() => {
  const t = window.graffoTerminal;
  if (!t) return "";
  const b = t.buffer.active, rows = [];
  for (let y = 0; y < t.rows; y++) { const l = b.getLine(b.viewportY + y); rows.push(l ? l.translateToString(true) : ""); }
  return rows.join("\\n");
})()`);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(text) {
  const end = Date.now() + stepMs;
  for (;;) {
    const now = await screen();
    if (now.includes(text)) return now;
    if (Date.now() > end) throw new Error(`"${text}" never showed; the screen:\n${now}`);
    await pause(50);
  }
}
const type = (text) => call("Input.insertText", { text }, session);
async function enter() {
  for (const type of ["keyDown", "keyUp"])
    await call("Input.dispatchKeyEvent",
               { type, key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, text: type === "keyDown" ? "\r" : undefined },
               session);
}

let code = 1;
try {
  const { targetId } = await call("Target.createTarget", { url: "about:blank" });
  ({ sessionId: session } = await call("Target.attachToTarget", { targetId, flatten: true }));
  await call("Emulation.setDeviceMetricsOverride", { width: 760, height: 470, deviceScaleFactor: 1, mobile: false }, session);
  await call("Page.enable", {}, session);
  await call("Page.navigate", { url }, session);
  await waitFor("Aborts.");
  const shot = await call("Page.captureScreenshot", { format: "png" }, session);
  writeFileSync(screenshot, Buffer.from(shot.data, "base64"));
  await type(tag);
  await enter();
  await waitFor("Choose Your Alias");
  await enter();
  await waitFor("Choose Tag Color");
  await type("4");
  await waitFor("Choose Handle Color");
  await type("7");
  const wall = await waitFor("Press any key to hang up.");
  process.stdout.write(wall + "\n");
  // A key hangs up: the page says the call has ended.
  await type(" ");
  const end = Date.now() + stepMs;
  let ended = false;
  while (!ended && Date.now() < end) {
    ended = (await evaluate(`document.getElementById("status").textContent`)).includes("ended");
    if (!ended) await pause(50);
  }
  if (!ended) process.stderr.write("the call was not hung up after a key\n");
  code = wall.includes(tag) && ended ? 0 : 1;
} catch (e) {
  process.stderr.write(`${e.message}\n${browserLog}\n`);
} finally {
  // Closed through the protocol, the browser ends its helper processes before the profile goes.
  const exited = new Promise((resolve) => browser.once("exit", resolve));
  call("Browser.close").catch(() => {});
  const killer = setTimeout(() => browser.kill("SIGKILL"), 5000);
  await exited;
  clearTimeout(killer);
  try {
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (e) {
    process.stderr.write(`the browser profile ${profile} stays: ${e.message}\n`);
  }
}
process.exit(code);
