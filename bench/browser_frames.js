// The browser build's frame rate in headless Chromium (puppeteer-core), from the page's own frame
// statistics: after a warm-up, two snapshots of Module.frameStats() some seconds apart; the frames
// between them (their histogram's difference) give the frames per second and the 99th-percentile
// frame time of that stretch alone. Run by browser_frames.sh, which starts the server.
//   node browser_frames.js <page URL> <warm-up s> <measured s>
// CHROMIUM_ARGS (one switch a line) replaces the switches; DEVICE_SCALE sets devicePixelRatio;
// TRACE=FILE records a DevTools trace of the measured stretch.
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');

const [url, warmup, measured] = process.argv.slice(2);
const args = (process.env.CHROMIUM_ARGS || '').split('\n').filter((line) => line.trim());
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The frames of `after` not in `before`, bucket by bucket, and their 99th percentile.
function between(before, after) {
  const earlier = new Map((before.histogram_ms || []).map(([ms, count]) => [ms, count]));
  const buckets = (after.histogram_ms || []).map(([ms, count]) => [ms, count - (earlier.get(ms) || 0)])
                      .filter(([, count]) => count > 0);
  const frames = buckets.reduce((sum, [, count]) => sum + count, 0);
  let seen = 0, p99 = 0, median = 0;
  for (const [ms, count] of buckets) {
    if (seen <= frames * 0.5 && seen + count > frames * 0.5) median = ms;
    seen += count;
    if (seen > Math.min(frames - 1, Math.floor(frames * 0.99))) {
      p99 = ms;
      break;
    }
  }
  // Frames that took more than one and a half of the game's 45-a-second slots.
  const late = buckets.filter(([ms]) => ms > 1.5 * 1000 / 45).reduce((sum, [, count]) => sum + count, 0);
  return {frames, median, p99, late, worst: buckets.length ? buckets[buckets.length - 1][0] : 0};
}

(async () => {
  const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                          headless: true, args});
  const page = await browser.newPage();
  await page.setViewport({width: 540, height: 960, deviceScaleFactor: Number(process.env.DEVICE_SCALE || 1)});
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForFunction(() => window.duckTrail && window.duckTrail.navigationToFirstFrameMs !== null,
                             {timeout: 60000});
  await sleep(1000 * Number(warmup));
  if (process.env.TRACE) {
    const categories = (process.env.TRACE_CATEGORIES || '').split(',').filter((name) => name);
    await page.tracing.start({path: process.env.TRACE, categories: categories.length ? categories : undefined});
  }
  const before = await page.evaluate(() => Module.frameStats());
  const started = Date.now();
  await sleep(1000 * Number(measured));
  const after = await page.evaluate(() => Module.frameStats());
  const wallMs = Date.now() - started;
  if (process.env.TRACE) await page.tracing.stop();
  const stretch = between(before, after);
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return {buffer: c.width + 'x' + c.height, css: c.style.width + ' ' + c.style.height,
            scale: window.duckTrail.drawingScale, webgl: (() => {
              const gl = c.getContext('webgl2');
              const info = gl && gl.getExtension('WEBGL_debug_renderer_info');
              return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : '?';
            })()};
  });
  console.log(JSON.stringify({fps: +(1000 * stretch.frames / wallMs).toFixed(1), p99_ms: stretch.p99,
                              median_ms: stretch.median, worst_ms: stretch.worst, frames: stretch.frames,
                              over_33ms: stretch.late,
                              seconds: +(wallMs / 1000).toFixed(1), drawing_buffer: canvas.buffer,
                              css_size: canvas.css, drawing_scale: canvas.scale, renderer: canvas.webgl,
                              errors: errors.length}));
  await browser.close();
})().catch((error) => {
  console.error('browser_frames: ' + (error && error.stack || error));
  process.exit(1);
});
