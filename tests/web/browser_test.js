// The browser build in a real headless Chromium (puppeteer-core), against a real ducktrail-server
// serving the page (--web-root) and its API on one origin, with a real SQLite database. Run by
// run_browser_tests.sh, which starts the server; Node 18 or newer (global fetch).
//   node browser_test.js <base URL> <tutorial replay> <screenshot folder>
// Every case prints "ok <name>" or "FAIL <name>: <why>"; the exit code is the failures' count.
'use strict';
const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const puppeteer = require('puppeteer-core');

const [baseUrl, replayFile, shots] = process.argv.slice(2);
const title = 'ducktrail';
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const serverPid = Number(process.env.DUCKTRAIL_SERVER_PID || 0);

// ---- The server's API, as the game uses it ----

async function api(method, route, body, ticket) {
  const headers = {'Content-Type': 'application/json'};
  if (ticket) headers.Authorization = 'Bearer ' + ticket;
  const answer = await fetch(`${baseUrl}/v1/${title}/${route}`,
                             {method, headers, body: body ? JSON.stringify(body) : undefined});
  return {status: answer.status, body: await answer.json().catch(() => null)};
}

// What the server holds for a device: its balances and its items.
async function holdings(deviceId) {
  const login = await api('POST', 'login/device', {device_id: deviceId, create_account: false});
  if (login.status !== 200) return {login: login.status};
  const inventory = await api('GET', 'inventory', null, login.body.session_ticket);
  return {login: 200, account: login.body.account_id, balances: inventory.body.balances,
          items: (inventory.body.items || inventory.body.inventory || []).map((item) => item.item_id || item.id)};
}

// ---- The browser ----

// Chromium's switches, one a line, shared with bench/browser_frames.sh: headless, with SwiftShader's
// WebGL 2. (Presenting without vsync or a frame-rate limit lets the page's loop reach 45 frames a
// second, but the display then rarely presents one and the page stalls for seconds at a time.)
const switches = fs.readFileSync(path.join(__dirname, 'chromium_switches'), 'utf8').split('\n')
                     .filter((line) => line.trim());

async function launch() {
  return puppeteer.launch({executablePath: chromium, headless: true, args: switches});
}

// A page of `context` with its console gathered: errors (console.error, uncaught exceptions,
// failed loads) and every line.
async function open(context, query, pixelRatio) {
  const page = await context.newPage();
  await page.setViewport({width: 540, height: 960, deviceScaleFactor: pixelRatio || 1});
  const seen = {errors: [], lines: []};
  page.on('console', (message) => {
    seen.lines.push(message.text());
    if (message.type() === 'error') seen.errors.push(message.text());
  });
  page.on('pageerror', (error) => seen.errors.push('uncaught: ' + error.message));
  page.on('requestfailed', (request) => seen.errors.push('load failed: ' + request.url()));
  const started = Date.now();
  await page.goto(baseUrl + '/' + (query || ''), {waitUntil: 'load'});
  await page.waitForFunction(() => window.duckTrail && (window.duckTrail.navigationToFirstFrameMs !== null ||
                                                        window.duckTrail.failed), {timeout: 60000});
  seen.firstFrameMs = await page.evaluate(() => window.duckTrail.navigationToFirstFrameMs);
  seen.loadWallMs = Date.now() - started;
  return {page, seen};
}

const state = (page) => page.evaluate(() => Module.gameState());
const frameStats = (page) => page.evaluate(() => Module.frameStats());
const deviceOf = (page) => page.evaluate(() => localStorage.getItem('ducktrail.device_id'));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(page, condition, ms, what) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (await condition()) return;
    await sleep(250);
  }
  throw new Error('timed out waiting for ' + what);
}

// The mean colour of a screenshot's rectangle, from a PNG decoded by the page itself.
async function regionColour(page, png, x, y, w, h) {
  return page.evaluate(async (data, x, y, w, h) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(x, y, w, h).data;
    const sum = [0, 0, 0];
    let light = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      for (let c = 0; c < 3; ++c) sum[c] += pixels[i + c];
      if (pixels[i] > 220 && pixels[i + 1] > 220 && pixels[i + 2] > 220) ++light;
    }
    const count = pixels.length / 4;
    return sum.map((value) => value / count).concat([light / count]);
  }, png.toString('base64'), x, y, w, h);
}

// The menu in a screenshot of a page at `ratio` device pixels per CSS pixel: the title's white
// letters at the top; the green PLAY button with its white label; the orange "Ducks" and purple
// "Top 20" buttons below it.
async function expectMenu(page, name, ratio) {
  const png = await page.screenshot({path: path.join(shots, name)});
  const region = (x, y, w, h) => regionColour(page, png, x * ratio, y * ratio, w * ratio, h * ratio);
  const titleLetters = await region(90, 130, 360, 55);
  expect(titleLetters[3] > 0.2, 'no white title letters: ' + titleLetters);
  const play = await region(80, 685, 380, 90);
  expect(play[1] > play[0] + 60 && play[1] > play[2] + 40, 'no green PLAY button: ' + play);
  expect(play[3] > 0.02 && play[3] < 0.5, 'no white PLAY label: ' + play);
  const ducks = await region(75, 825, 60, 60);
  expect(ducks[0] > 200 && ducks[1] > 100 && ducks[1] < 190 && ducks[2] < 90, 'no orange Ducks button: ' + ducks);
  const top20 = await region(420, 825, 45, 60);
  expect(top20[2] > 170 && top20[0] > 110 && top20[1] < 130, 'no purple Top 20 button: ' + top20);
}

// ---- The cases ----

const results = [];
const only = process.env.DUCKTRAIL_WEB_CASES || '';  // a part of the names of the cases to run
async function check(name, body) {
  if (only && !name.includes(only)) return;
  try {
    await body();
    results.push(true);
    console.log('ok ' + name);
  } catch (error) {
    results.push(false);
    console.log('FAIL ' + name + ': ' + (error && error.stack || error));
  }
}
function expect(condition, why) {
  if (!condition) throw new Error(why);
}

(async () => {
  const browser = await launch();
  const player = browser.defaultBrowserContext();
  const replay = fs.readFileSync(replayFile, 'utf8').split('\n')
                     .filter((line) => line.trim() && !line.startsWith('#')).join(';');
  let replayed = null;  // what the replay left: the device, its coins and its duck

  await check('a new player\'s page loads without a console error and shows the tutorial', async () => {
    const {page, seen} = await open(player, '');
    await sleep(3000);
    const png = await page.screenshot({path: path.join(shots, 'first-start.png')});
    expect(seen.errors.length === 0, 'console errors: ' + seen.errors.join(' | '));
    expect(seen.lines.some((line) => line.includes('logged in (new account)')), 'no login: ' + seen.lines.join(' | '));
    // The river in the middle, the tutorial's white hint text low in the screen.
    const river = await regionColour(page, png, 200, 420, 140, 60);
    expect(river[2] > 180 && river[2] > river[0] + 60, 'no water in the middle: ' + river);
    const hint = await regionColour(page, png, 100, 725, 340, 30);
    expect(hint[3] > 0.15, 'no white hint text: ' + hint);
    const water = await regionColour(page, png, 100, 790, 340, 30);
    expect(water[3] < 0.05, 'white where no text is: ' + water);
    console.log(`  first frame ${seen.firstFrameMs.toFixed(0)} ms after navigation`);
    await page.close();
  });

  await check('sound plays from the first tap: the Web Audio context runs and gets the mixer\'s samples', async () => {
    const {page, seen} = await open(player, '');
    expect(seen.lines.some((line) => line.includes('audio: mixing on emscripten')),
           'the mixer is not on the browser\'s audio: ' + seen.lines.filter((l) => l.includes('audio')).join(' | '));
    // Counts the output buffers SDL's script node fills, and those with a sample above the noise.
    await page.evaluate(() => {
      const node = Module.SDL2.audio.scriptProcessorNode;
      const fill = node.onaudioprocess;
      window.heard = {buffers: 0, loud: 0};
      node.onaudioprocess = (event) => {
        fill(event);
        ++window.heard.buffers;
        const samples = event.outputBuffer.getChannelData(0);
        if (samples.some((sample) => Math.abs(sample) > 1e-3)) ++window.heard.loud;
      };
    });
    await page.mouse.click(270, 600);
    await sleep(2000);
    const audio = await page.evaluate(() => ({state: Module.SDL2.audioContext.state, heard: window.heard}));
    expect(audio.state === 'running', 'the audio context is ' + audio.state + ' after a tap');
    // A second of 48 kHz output is about 94 buffers of 512 frames; the menu's music fills them.
    expect(audio.heard.buffers > 50, 'too few output buffers filled: ' + JSON.stringify(audio.heard));
    expect(audio.heard.loud > audio.heard.buffers / 2, 'the output is silent: ' + JSON.stringify(audio.heard));
    expect(seen.errors.length === 0, 'console errors: ' + seen.errors.join(' | '));
    await page.close();
  });

  await check('a replay in the address plays the tutorial to its clear; the prize and a duck land at the server',
              async () => {
    const {page, seen} = await open(player, '?seed=3&frames=2300&speed=3&replay=' + encodeURIComponent(replay));
    await waitFor(page, () => page.evaluate(() => window.duckTrail.finished !== null), 240000, 'the replay to end');
    const after = await state(page);
    await page.screenshot({path: path.join(shots, 'after-replay.png')});
    expect(after.playerlevel === 1, 'the tutorial is not over: ' + JSON.stringify(after).slice(0, 400));
    const device = await deviceOf(page);
    const held = await holdings(device);
    expect(held.login === 200, 'the server has no account for the page\'s device');
    expect(held.balances.LV === 1, 'the tutorial is not over at the server: ' + JSON.stringify(held));
    expect(held.balances.CO === after.coins, `coins: the server ${held.balances.CO}, the game ${after.coins}`);
    expect(held.items.length > 0, 'no duck bought at the server: ' + JSON.stringify(held));
    expect(seen.errors.length === 0, 'console errors: ' + seen.errors.join(' | '));
    replayed = {device, coins: after.coins, duck: after.selectedduck, items: held.items};
    await page.close();
  });

  await check('a reload in the same profile shows the same coins and duck, on the menu', async () => {
    expect(replayed, 'the replay did not run');
    const {page} = await open(player, '');
    await waitFor(page, async () => (await state(page)).coins === replayed.coins, 20000, 'the coins to load');
    const now = await state(page);
    expect(await deviceOf(page) === replayed.device, 'another device id after a reload');
    expect(now.selectedduck === replayed.duck, `duck: ${now.selectedduck} after, ${replayed.duck} before`);
    await sleep(1500);
    expect((now.active || []).includes('mainpanel_UI'), 'no main menu: ' + now.active);
    await expectMenu(page, 'menu.png', 1);
    await page.close();
  });

  await check('on a screen of twice the pixel density the drawing buffer has them, and the menu shows', async () => {
    expect(replayed, 'the replay did not run');
    const {page} = await open(player, '', 2);
    await waitFor(page, async () => (await state(page)).coins === replayed.coins, 20000, 'the coins to load');
    await sleep(1500);
    // The buffer follows the canvas's CSS size times the ratio, times the page's own scale (below
    // 1 while frames are slow, never below half).
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return {width: c.width, height: c.height, css: [parseFloat(c.style.width), parseFloat(c.style.height)],
              scale: window.duckTrail.drawingScale};
    });
    const wanted = canvas.css.map((size) => Math.floor(size * 2 * canvas.scale));
    expect(canvas.scale >= 0.5 && canvas.scale <= 1, 'drawing scale ' + canvas.scale);
    expect(Math.abs(canvas.width - wanted[0]) <= 1 && Math.abs(canvas.height - wanted[1]) <= 1,
           `a ${canvas.width}x${canvas.height} drawing buffer for ${canvas.css.join('x')} CSS pixels at ratio 2 ` +
               `and scale ${canvas.scale}`);
    console.log(`  a ${canvas.width}x${canvas.height} drawing buffer at scale ${canvas.scale}`);
    await expectMenu(page, 'menu-ratio2.png', 2);
    await page.close();
  });

  await check('a second browser profile is a new player', async () => {
    const other = await browser.createBrowserContext();
    const {page, seen} = await open(other, '');
    await waitFor(page, async () => seen.lines.some((line) => line.includes('logged in')), 20000, 'the login');
    const device = await deviceOf(page);
    const mine = await player.newPage();
    await mine.goto(baseUrl + '/healthz');  // this origin's storage, without starting the game
    const first = await deviceOf(mine);
    await mine.close();
    expect(device && device !== first, 'the same device id in another profile');
    expect(seen.lines.some((line) => line.includes('logged in (new account)')), 'not a new account');
    expect((await state(page)).coins === 0, 'a new player has coins');
    await other.close();
  });

  await check('kept writes: one that may have reached the server over 20 hours ago is not sent again, one never sent is',
              async () => {
    const profile = await browser.createBrowserContext();
    const first = await open(profile, '');
    await waitFor(first.page, async () => first.seen.lines.some((line) => line.includes('logged in')), 20000, 'the login');
    const device = await deviceOf(first.page);
    await first.page.close();
    // The outbox as a closed page left it: the same device's writes, one tried 21 hours ago and
    // never answered, one queued 30 hours ago that no try ever reached the server with.
    const digest = require('crypto').createHash('sha256').update('ducktrail outbox device:' + device).digest('hex')
                       .slice(0, 32);
    const hour = 3600 * 1000, now = Date.now();
    const kept = [[7, now - 21 * hour], [3, 0]].map(([amount, reached], i) => ({
      seq: i + 1, call: 'add_currency', request: {currency: 'CO', amount}, key: 'b'.repeat(31) + i, title,
      account: '', device: digest, queued: now - 30 * hour, reached}));
    const storage = await profile.newPage();
    await storage.goto(baseUrl + '/healthz');
    await storage.evaluate((text) => localStorage.setItem('ducktrail.outbox', text), JSON.stringify(kept));
    await storage.close();
    const {page, seen} = await open(profile, '');
    await waitFor(page, async () => seen.lines.some((line) => line.includes('left by an earlier session is saved')),
                  20000, 'the kept write to be sent');
    const expired = seen.lines.filter((line) => /backend outbox: .* may have reached the server/.test(line));
    expect(expired.length === 1 && expired[0].includes('"amount":7'), 'no error line for the old write: ' +
           seen.lines.filter((line) => line.includes('outbox')).join(' | '));
    const held = await holdings(device);
    expect(held.balances.CO === 3, 'the server holds ' + JSON.stringify(held.balances) + ', not the 3 alone');
    // Writes of this start of the game may still be on their way when the kept one is saved.
    await waitFor(page, async () => (await page.evaluate(() => localStorage.getItem('ducktrail.outbox'))) === '[]',
                  15000, 'the outbox to be stored empty');
    await profile.close();
  });

  await check('a server stopped while the game runs leaves it running and the failure reported', async () => {
    expect(serverPid > 0, 'no server process id given');
    // A new player's tutorial run: its clear writes the coins and the level.
    const newcomer = await browser.createBrowserContext();
    const {page, seen} = await open(newcomer, '?frames=2000&speed=3&replay=' + encodeURIComponent(replay));
    await sleep(1000);
    process.kill(serverPid, 'SIGSTOP');  // no answers any more, as a server gone away
    try {
      const before = (await frameStats(page)).frames;
      await waitFor(page, async () => seen.lines.some((line) => /backend: .*(failed|is not saved yet)/.test(line)),
                    120000, 'the failure to be reported')
          .catch((error) => {
            throw new Error(error.message + '; the console said: ' + seen.lines.slice(-15).join(' | '));
          });
      const after = (await frameStats(page)).frames;
      expect(after > before + 20, `frames ${before} then ${after}: the game stopped`);
    } finally {
      process.kill(serverPid, 'SIGCONT');
    }
    await newcomer.close();
  });

  await browser.close();
  const failed = results.filter((ok) => !ok).length;
  console.log(`${results.length - failed} of ${results.length} browser cases passed`);
  process.exit(failed);
})().catch((error) => {
  console.log('FAIL the browser tests could not run: ' + (error && error.stack || error));
  process.exit(100);
});
