// Answers the WebGL state reads the UI's GL backend makes every frame (it saves the viewport,
// the scissor box and the blend setup before drawing and restores them after) from a copy kept
// in the page, instead of from the GPU process. In Chromium each such read is a synchronous
// round trip that waits until the GPU process has run every command queued before it, the
// previous frame's presentation included: a frame's script then waits for the GPU instead of
// running beside it. The copy of a context's value is taken by its first read and follows every
// call that changes it; a lost and restored context starts afresh.
(function () {
  if (typeof WebGL2RenderingContext === 'undefined') return;
  const gl = WebGL2RenderingContext.prototype;
  const kept = new WeakMap();  // context -> Map(parameter -> value)
  function copyOf(context) {
    let values = kept.get(context);
    if (!values) {
      values = new Map();
      kept.set(context, values);
      const canvas = context.canvas;
      if (canvas && canvas.addEventListener) canvas.addEventListener('webglcontextlost', () => values.clear());
    }
    return values;
  }
  const kViewport = gl.VIEWPORT, kScissorBox = gl.SCISSOR_BOX;
  const kBlend = [gl.BLEND_SRC_RGB, gl.BLEND_DST_RGB, gl.BLEND_SRC_ALPHA, gl.BLEND_DST_ALPHA,
                  gl.BLEND_EQUATION_RGB, gl.BLEND_EQUATION_ALPHA];
  const mirrored = new Set([kViewport, kScissorBox].concat(kBlend));

  const getParameter = gl.getParameter;
  gl.getParameter = function (name) {
    if (!mirrored.has(name)) return getParameter.call(this, name);
    const values = copyOf(this);
    if (!values.has(name)) {
      const value = getParameter.call(this, name);
      if (value === null || this.isContextLost()) return value;
      values.set(name, value);
    }
    const value = values.get(name);
    return value instanceof Int32Array ? new Int32Array(value) : value;  // callers may change what they get
  };

  // A call's new values for the kept parameters. A call the context would refuse (too few
  // arguments, a negative size) changes nothing there: the copy is dropped and read afresh.
  function follow(method, count, update) {
    const original = gl[method];
    gl[method] = function () {
      original.apply(this, arguments);
      const values = kept.get(this);
      if (!values) return;
      if (arguments.length < count || Array.prototype.some.call(arguments, (v) => v < 0)) {
        values.clear();
        return;
      }
      update(values, arguments);
    };
  }
  follow('viewport', 4, (values, a) => values.set(kViewport, new Int32Array([a[0], a[1], a[2], a[3]])));
  follow('scissor', 4, (values, a) => values.set(kScissorBox, new Int32Array([a[0], a[1], a[2], a[3]])));
  follow('blendFunc', 2, (values, a) => {
    values.set(gl.BLEND_SRC_RGB, a[0]).set(gl.BLEND_SRC_ALPHA, a[0]);
    values.set(gl.BLEND_DST_RGB, a[1]).set(gl.BLEND_DST_ALPHA, a[1]);
  });
  follow('blendFuncSeparate', 4, (values, a) => {
    values.set(gl.BLEND_SRC_RGB, a[0]).set(gl.BLEND_DST_RGB, a[1]);
    values.set(gl.BLEND_SRC_ALPHA, a[2]).set(gl.BLEND_DST_ALPHA, a[3]);
  });
  follow('blendEquation', 1, (values, a) => values.set(gl.BLEND_EQUATION_RGB, a[0]).set(gl.BLEND_EQUATION_ALPHA, a[0]));
  follow('blendEquationSeparate', 2,
         (values, a) => values.set(gl.BLEND_EQUATION_RGB, a[0]).set(gl.BLEND_EQUATION_ALPHA, a[1]));
})();
