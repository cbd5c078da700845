// The page's script: checks for WebGL 2, shows the loading bar while the game's files arrive,
// fits the canvas to the window in portrait (9:16, letterboxed, at the screen's pixel density:
// SDL reads the canvas's CSS size and sizes its drawing buffer by devicePixelRatio), starts the
// sound at the first touch (browsers keep audio suspended until then) and starts the game.
// What the game prints goes to the console: its stdout as log lines, its stderr as warnings.
'use strict';
(function () {
  const names = document.body.dataset;
  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const fill = document.getElementById('bar-fill');
  const loadingText = document.getElementById('loading-text');
  const message = document.getElementById('message');

  function showMessage(text) {
    loading.hidden = true;
    message.textContent = text;
    message.hidden = false;
  }

  if (!document.createElement('canvas').getContext('webgl2')) {
    showMessage('Duck Trail needs WebGL 2, which this browser does not offer (or has switched off). ' +
                'Try a current Chrome, Edge, Firefox or Safari, with hardware acceleration on.');
    return;
  }

  // The largest 9:16 box inside the window.
  function fit() {
    const width = window.innerWidth, height = window.innerHeight;
    const boxHeight = Math.min(height, width * 16 / 9);
    canvas.style.width = Math.floor(boxHeight * 9 / 16) + 'px';
    canvas.style.height = Math.floor(boxHeight) + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  // The drawing buffer's share of the screen's pixels. SDL sizes the buffer by devicePixelRatio,
  // so the page reports the screen's ratio times this scale; the browser stretches the buffer to
  // the canvas. While frames come slower than the game's 45 a second (a GPU, or a software
  // rasteriser, that fills too few pixels), the scale steps down, to a floor, every two seconds.
  // ?full-density keeps the scale at 1 (frame-rate measurements at a known buffer size).
  const screenRatio = window.devicePixelRatio || 1;
  const keepDensity = new URLSearchParams(window.location.search).has('full-density');
  let drawingScale = 1;
  Object.defineProperty(window, 'devicePixelRatio', {configurable: true, get: () => screenRatio * drawingScale});
  const kSlowFps = 40, kScaleStep = 0.8, kScaleFloor = 0.5, kCheckMs = 2000;
  function watchFrameRate() {
    let frames = 0, since = performance.now();
    setInterval(function () {
      const now = performance.now();
      const total = window.Module.frameStats().frames || 0;
      const fps = (total - frames) * 1000 / (now - since);
      frames = total;
      since = now;
      if (document.hidden || gameStats.finished !== null || keepDensity) return;
      if (fps < kSlowFps && drawingScale * kScaleStep >= kScaleFloor) {
        drawingScale *= kScaleStep;
        gameStats.drawingScale = drawingScale;
        window.dispatchEvent(new Event('resize'));  // SDL resizes the buffer
      }
    }, kCheckMs);
  }

  function resumeAudio() {
    const sdl = window.Module && window.Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state === 'suspended') sdl.audioContext.resume();
  }
  for (const type of ['pointerdown', 'touchstart', 'keydown']) {
    document.addEventListener(type, resumeAudio, {capture: true, passive: true});
  }

  const gameStats = {navigationToFirstFrameMs: null, finished: null, failed: false, drawingScale: 1};
  window.duckTrail = gameStats;

  window.Module = {
    canvas: canvas,
    locateFile: function (path) {
      if (path.endsWith('.wasm')) return names.gameWasm;
      if (path.endsWith('.data')) return names.gameData;
      return path;
    },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    setStatus: function (text) {
      const progress = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (progress) fill.style.width = (100 * Number(progress[1]) / Number(progress[2])) + '%';
      if (text) loadingText.textContent = text.replace(/[.…]*\s*\(.*\)$/, "…");
    },
    onGameEvent: function (what, value) {
      if (what === 'first_frame') {
        gameStats.navigationToFirstFrameMs = performance.now();
        loading.hidden = true;
        // SDL set the canvas to the window's starting size: fit it again and let SDL hear of it.
        fit();
        window.dispatchEvent(new Event('resize'));
        watchFrameRate();
      } else if (what === 'finished') {
        gameStats.finished = value;
      } else if (what === 'failed') {
        gameStats.failed = true;
        showMessage('Duck Trail could not start. The browser console says why.');
      }
    },
    // For tests and the curious: the frame statistics and the hub's state, as JSON.
    frameStats: function () {
      return JSON.parse(window.Module.UTF8ToString(window.Module._ducktrail_frame_stats()));
    },
    gameState: function () {
      return JSON.parse(window.Module.UTF8ToString(window.Module._ducktrail_state()));
    },
  };
  window.addEventListener('error', function () {
    if (gameStats.navigationToFirstFrameMs === null) showMessage('Duck Trail could not start. The browser console says why.');
  });

  const script = document.createElement('script');
  script.src = names.gameScript;
  document.body.appendChild(script);
})();
