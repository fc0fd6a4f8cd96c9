// The page's side of the program: an element for each control the program
// makes, the picture copied into its canvas when the program asks, and the
// pointer, the viewport's size and the page's focus reported back. Where the
// mouse goes is decided by the program, by the same rules as on the desktop;
// the page only reports what happened and where.
'use strict';

var Module = (function () {
  const FormKind = 0, PanelKind = 1, ImageKind = 2;
  const caption = document.getElementById('caption');
  const errorDialog = document.getElementById('error');
  const surfaces = new Map(); // number -> { kind, element }
  let paintPending = new Set();
  let frameRequested = false;
  let resolveReady;
  const ready = new Promise(function (resolve) { resolveReady = resolve; });
  let firstPicture = true;
  let shownTitle = null, pendingTitle = null;

  // The colours of the panel and its bevels.
  const windowColour = '#efefef', light = '#ffffff', dark = '#a0a0a0';

  const page = {
    create: function (id, kind, parent) {
      const element = document.createElement(kind === ImageKind ? 'canvas' : 'div');
      element.style.display = 'none';
      if (kind === ImageKind) {
        element.width = 0;
        element.height = 0;
        element.setAttribute('role', 'img');
        element.setAttribute('aria-label', pictureName(document.title));
      }
      if (kind === FormKind) {
        element.style.position = 'absolute';
        document.body.appendChild(element);
      } else {
        const owner = surfaces.get(parent);
        (owner ? owner.element : document.body).appendChild(element);
      }
      surfaces.set(id, { id: id, kind: kind, element: element, gl: null, plain: false, glRefused: false });
    },
    destroy: function (id) {
      const surface = surfaces.get(id);
      if (surface) {
        surface.element.remove();
        surfaces.delete(id);
      }
    },
    // A form fills the page below the caption; its own place is the
    // desktop's.
    place: function (id, left, top, width, height) {
      const surface = surfaces.get(id);
      if (!surface || surface.kind === FormKind)
        return;
      const style = surface.element.style;
      style.left = left + 'px';
      style.top = top + 'px';
      style.width = width + 'px';
      style.height = height + 'px';
      if (surface.kind === ImageKind)
        sizeCanvas(surface, width, height);
    },
    show: function (id, name, outer, inner) {
      const surface = surfaces.get(id);
      if (!surface)
        return;
      const element = surface.element;
      element.id = name;
      element.style.display = '';
      if (surface.kind === PanelKind) {
        element.style.background = windowColour;
        element.style.boxShadow = bevels(outer, inner);
      }
      if (surface.kind === FormKind)
        listen(element);
    },
    requestPaint: function (id) {
      paintPending.add(id);
      requestFrame();
    },
    // rects: null for the whole canvas, else what changed, four numbers
    // (left, top, right, bottom) for each rectangle.
    putPixels: function (id, pixels, width, height, rects) {
      const surface = surfaces.get(id);
      if (!surface)
        return;
      // A canvas the browser could not make as large as the picture shows
      // nothing; the page says so once, and the program goes on. A message
      // already open (the program's own, about the same size) says enough.
      if (surface.broken) {
        if (!surface.reported) {
          surface.reported = true;
          if (!errorDialog.open)
            page.showError('Der Browser kann kein Bild von ' + surface.element.width + ' x '
                           + surface.element.height + ' Pixeln zeigen.');
        }
        return;
      }
      if (surface.gl && !surface.gl.put(pixels, width, height, rects)) {
        // WebGL lost its context: the picture goes into a 2D canvas from
        // now on, all of it, since the new canvas is blank.
        leaveGl(surface);
        rects = null;
      }
      if (!surface.gl)
        put2d(surface.element, pixels, width, height, rects);
      if (firstPicture && width > 0) {
        firstPicture = false;
        resolveReady();
        requestAnimationFrame(function () { setTimeout(offerGl, 0); });
      }
    },
    // The scene ends every drawing by setting the caption; the form's own
    // caption from its definition is no drawing.
    // Every drawing sets the caption, and a drag draws more often than the
    // browser shows frames: the document takes the caption at the next
    // frame, with the picture, and only when its text changed, since
    // setting the title reaches the browser's own window each time.
    setTitle: function (text, drawn) {
      pendingTitle = text;
      requestFrame();
      if (drawn)
        api.draws++;
    },
    showError: function (text) {
      document.getElementById('error-text').textContent = text;
      if (!errorDialog.open)
        errorDialog.showModal();
    },
    // The program could not have a bitmap of the size the picture asked for.
    showNoBitmap: function (width, height) {
      page.showError('Nicht genug Speicher für ein Bild von ' + width + ' x ' + height + ' Pixeln.');
    },
    clientWidth: function () { return window.innerWidth; },
    clientHeight: function () { return Math.max(window.innerHeight - caption.offsetHeight, 0); },
  };

  // What a screen reader says of the picture: what it shows, and the range
  // once the caption names it.
  function pictureName(title) {
    return 'Erde, Mond und Sonne' + (title.startsWith('Tidenhub') ? ', ' + title : '');
  }

  // The bitmap is shown unstretched from the top left; the rest of the
  // control shows the panel's colour. Each of the rectangles (all of the
  // canvas without any) is put as the bitmap and the panel's colour have it.
  function putRects(canvasWidth, canvasHeight, width, height, rects, bitmap, panel) {
    const put = function (left, top, right, bottom) {
      right = Math.min(right, canvasWidth);
      bottom = Math.min(bottom, canvasHeight);
      if (width > 0 && height > 0 && left < width && top < height)
        bitmap(left, top, Math.min(right, width) - left, Math.min(bottom, height) - top);
      if (right > width)
        panel(Math.max(left, width), top, right - Math.max(left, width), bottom - top);
      if (bottom > height && left < Math.min(right, width))
        panel(left, Math.max(top, height), Math.min(right, width) - left, bottom - Math.max(top, height));
    };
    if (!rects) {
      put(0, 0, canvasWidth, canvasHeight);
    } else {
      for (let i = 0; i + 3 < rects.length; i += 4)
        put(rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
    }
  }

  function put2d(canvas, pixels, width, height, rects) {
    const context = canvas.getContext('2d');
    const image = width > 0 && height > 0 ? new ImageData(pixels, width, height) : null;
    context.fillStyle = windowColour;
    putRects(canvas.width, canvas.height, width, height, rects,
      function (x, y, w, h) { context.putImageData(image, 0, 0, x, y, w, h); },
      function (x, y, w, h) { context.fillRect(x, y, w, h); });
  }

  // The picture through WebGL: the canvas's pixels are kept in a texture of
  // its size, each changed rectangle is written into it, and a frame that
  // changed anything draws the whole texture, texel for pixel, into a
  // drawing buffer that the browser then hands to the screen as it is. A 2D
  // canvas's bitmap is instead copied whole for the screen in every frame
  // that changed it, which at large sizes costs the page's thread more than
  // all the rest of the frame.
  // The pixels stay exact: nearest texels at their centres, no filtering,
  // no blending, no premultiplication, and 8 bits in and out. The drawing
  // buffer is kept after the browser took it: whatever takes the page's
  // picture later than its frame (a print, a screenshot, WebKit's snapshot
  // for its WebDriver) finds the picture, not a cleared buffer.
  const glAttributes = {
    alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
    preserveDrawingBuffer: true, powerPreference: 'low-power',
  };
  const panelBytes = [0xef, 0xef, 0xef, 0xff];
  // How the picture reaches the screen: null for the page's choice, 'webgl'
  // for WebGL wherever it works, '2d' for a 2D canvas (the tests and the
  // benchmarks choose).
  let preferred = null;
  // WebGL in Blink alone (Chrome, Edge, Chromebooks), where it is measured
  // to pay and its pixels are checked at every size and device pixel ratio.
  // WebKit scales a WebGL canvas smoothly at other ratios, whatever its
  // image-rendering says, and leaves it out of its snapshots of the page;
  // elsewhere the 2D canvas, whose pixels every engine's tests check.
  const glEngine = /^Google/.test(navigator.vendor || '');
  // WebGL is tried only once the first picture is on the screen: making its
  // context and program costs the start-up tens of milliseconds, and where
  // it renders in software only to learn that the 2D canvas is the better.
  // The picture then moves to it in one frame, painted whole.
  let glDeferred = true;
  function wantsGl(surface, width, height) {
    const sure = width <= SureSide && height <= SureSide && width * height <= SureArea;
    const fits = glLimits === null || (width <= glLimits.texture && height <= glLimits.texture
                                       && width <= glLimits.viewport[0] && height <= glLimits.viewport[1]);
    return !glDeferred && sure && fits && !surface.glRefused && preferred !== '2d' && glEngine;
  }
  function offerGl() {
    glDeferred = false;
    for (const surface of surfaces.values())
      if (surface.kind === ImageKind && surface.element.width > 0 && surface.element.height > 0
          && (surface.gl !== null) !== wantsGl(surface, surface.element.width, surface.element.height))
        presentAnew(surface);
  }

  // The image's picture on a new canvas, through what the choice gives now,
  // painted whole.
  function presentAnew(surface) {
    const width = surface.element.width, height = surface.element.height;
    freshCanvas(surface);
    surface.element.width = 0;
    surface.element.height = 0;
    sizeCanvas(surface, width, height);
    repaintNow(surface);
  }

  // The image's picture put whole into its canvas at once: a new canvas is
  // blank, and nothing, not even a screenshot, may find it so.
  function repaintNow(surface) {
    Module._equitide_repaint(surface.id);
    Module._equitide_paint(surface.id);
  }

  function glPresenter(canvas) {
    let gl = null, two = false;
    try {
      gl = canvas.getContext('webgl2', glAttributes);
      two = gl !== null;
      if (gl === null)
        gl = canvas.getContext('webgl', glAttributes);
    } catch (error) {
      gl = null;
    }
    if (gl === null || gl.isContextLost())
      return null;
    // A renderer in software draws on the processor, and the browser then
    // composites in software too: it reads the drawing buffer back into
    // memory every frame, at more cost than a 2D canvas's copy.
    if (preferred !== 'webgl') {
      const names = gl.getExtension('WEBGL_debug_renderer_info');
      const renderer = String(gl.getParameter(names ? names.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
      if (/swiftshader|llvmpipe|softpipe|lavapipe|software|basic render/i.test(renderer))
        return null;
    }
    // WebGL 1 has no whole-number texel fetch: its texture coordinates need
    // a fragment shader's high precision to name single texels of a large
    // picture.
    if (!two) {
      const high = gl.getShaderPrecisionFormat(gl.FRAGMENT_SHADER, gl.HIGH_FLOAT);
      if (!high || high.precision < 23)
        return null;
    }
    const vertexSource = two
      ? '#version 300 es\nin vec2 corner;\nvoid main() { gl_Position = vec4(corner, 0.0, 1.0); }\n'
      : 'attribute vec2 corner;\nvoid main() { gl_Position = vec4(corner, 0.0, 1.0); }\n';
    // The drawing buffer's rows count from the bottom, the picture's from
    // the top.
    const fragmentSource = two
      ? '#version 300 es\nprecision highp float;\nprecision highp int;\nuniform highp sampler2D picture;\n'
        + 'uniform ivec2 size;\nout vec4 colour;\n'
        + 'void main() { ivec2 at = ivec2(gl_FragCoord.xy); colour = texelFetch(picture, ivec2(at.x, size.y - 1 - at.y), 0); }\n'
      : 'precision highp float;\nuniform sampler2D picture;\nuniform vec2 size;\n'
        + 'void main() { gl_FragColor = texture2D(picture, vec2(gl_FragCoord.x, size.y - gl_FragCoord.y) / size); }\n';
    const compile = function (type, source) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      return shader;
    };
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexSource));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentSource));
    gl.bindAttribLocation(program, 0, 'corner');
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS))
      return null;
    gl.useProgram(program);
    const sizeAt = gl.getUniformLocation(program, 'size');
    gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
    // One triangle over the whole drawing buffer.
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    const texture = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.pixelStorei(gl.PACK_ALIGNMENT, 1);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.disable(gl.BLEND);
    gl.disable(gl.DITHER);
    const limits = { texture: gl.getParameter(gl.MAX_TEXTURE_SIZE), viewport: Array.from(gl.getParameter(gl.MAX_VIEWPORT_DIMS)) };
    let rows = new Uint8Array(0); // a rectangle's rows, or the panel's colour, for WebGL 1
    let width = 0, height = 0;

    const scratch = function (bytes) {
      if (rows.length < bytes)
        rows = new Uint8Array(bytes);
      return rows;
    };
    const draw = function () {
      gl.viewport(0, 0, width, height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    };
    return {
      limits: limits,
      // A new size, after the canvas's: the texture as large, blank. False
      // where the texture or the viewport cannot be as large, or the
      // drawing buffer is smaller than the canvas (the browser gives a
      // smaller one when its graphics memory runs short).
      resize: function () {
        width = canvas.width;
        height = canvas.height;
        if (width === 0 || height === 0)
          return true;
        if (gl.isContextLost() || width > limits.texture || height > limits.texture || width > limits.viewport[0]
            || height > limits.viewport[1] || gl.drawingBufferWidth !== width || gl.drawingBufferHeight !== height)
          return false;
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        if (two)
          gl.uniform2i(sizeAt, width, height);
        else
          gl.uniform2f(sizeAt, width, height);
        return gl.getError() === gl.NO_ERROR;
      },
      // False once the context is lost: nothing was shown.
      put: function (pixels, bitmapWidth, bitmapHeight, rects) {
        if (gl.isContextLost())
          return false;
        if (width === 0 || height === 0)
          return true;
        putRects(width, height, bitmapWidth, bitmapHeight, rects,
          function (x, y, w, h) {
            if (two) {
              gl.pixelStorei(gl.UNPACK_ROW_LENGTH, bitmapWidth);
              gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, x);
              gl.pixelStorei(gl.UNPACK_SKIP_ROWS, y);
              gl.texSubImage2D(gl.TEXTURE_2D, 0, x, y, w, h, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
              gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
              gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, 0);
              gl.pixelStorei(gl.UNPACK_SKIP_ROWS, 0);
            } else if (w === bitmapWidth) {
              gl.texSubImage2D(gl.TEXTURE_2D, 0, x, y, w, h, gl.RGBA, gl.UNSIGNED_BYTE,
                               pixels.subarray(4 * y * bitmapWidth, 4 * (y + h) * bitmapWidth));
            } else {
              const part = scratch(4 * w * h);
              for (let row = 0; row < h; ++row) {
                const from = 4 * ((y + row) * bitmapWidth + x);
                part.set(pixels.subarray(from, from + 4 * w), 4 * w * row);
              }
              gl.texSubImage2D(gl.TEXTURE_2D, 0, x, y, w, h, gl.RGBA, gl.UNSIGNED_BYTE, part.subarray(0, 4 * w * h));
            }
          },
          function (x, y, w, h) {
            const part = scratch(4 * w * h).subarray(0, 4 * w * h);
            for (let i = 0; i < part.length; i += 4)
              part.set(panelBytes, i);
            gl.texSubImage2D(gl.TEXTURE_2D, 0, x, y, w, h, gl.RGBA, gl.UNSIGNED_BYTE, part);
          });
        draw();
        return true;
      },
      // What the canvas shows, top row first: drawn again and read at once,
      // since the drawing buffer is cleared once the browser took it.
      read: function () {
        const bottomUp = new Uint8Array(width * height * 4);
        if (width > 0 && height > 0) {
          draw();
          gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, bottomUp);
        }
        const shown = new Uint8ClampedArray(bottomUp.length);
        const stride = 4 * width;
        for (let row = 0; row < height; ++row)
          shown.set(bottomUp.subarray((height - 1 - row) * stride, (height - row) * stride), row * stride);
        return shown;
      },
    };
  }

  // A canvas in place of the image's, of its size and attributes, without a
  // context yet: an element keeps the first kind of context it was given,
  // and one that the browser gave no pixels stays without.
  function freshCanvas(surface) {
    const canvas = surface.element;
    const fresh = document.createElement('canvas');
    for (const name of ['id', 'style', 'role', 'aria-label'])
      if (canvas.hasAttribute(name))
        fresh.setAttribute(name, canvas.getAttribute(name));
    fresh.width = canvas.width;
    fresh.height = canvas.height;
    canvas.replaceWith(fresh);
    surface.element = fresh;
    surface.gl = null;
    surface.plain = false;
  }

  // Once WebGL has lost its context, the image keeps to a 2D canvas, on a
  // new element: the old one's context stays WebGL's.
  function leaveGl(surface) {
    surface.glRefused = true;
    freshCanvas(surface);
    surface.plain = true;
  }

  // Sizes an image's canvas. Past the browser's limits (its largest side,
  // its largest area, its memory) the browser keeps the element but gives
  // it no pixels, and says nothing (Chromium) or fails the read (Firefox):
  // one pixel written and read back tells.
  // Such a canvas stays blank even at a size that fits, so the next size
  // gets a new element. Every browser has canvases of up to 4096 x 4096
  // pixels (iOS's smallest limit, its area): those are not read back, since
  // a read-back can move the canvas out of the graphics card's memory.
  // Larger ones are, on the canvas itself: only it tells whether its own
  // pixels exist, and a second canvas of the size would cost as much again.
  // Up to those sizes the picture goes through WebGL, where the browser has
  // it and its largest texture and drawing buffer hold the size; larger
  // ones, and every size without WebGL, through a 2D canvas.
  const SureSide = 4096, SureArea = 4096 * 4096;
  let glLimits = null; // the largest texture and viewport, once a context told
  function sizeCanvas(surface, width, height) {
    let canvas = surface.element;
    if (canvas.width === width && canvas.height === height)
      return;
    const sure = width <= SureSide && height <= SureSide && width * height <= SureArea;
    const empty = width === 0 || height === 0;
    // An empty canvas keeps its kind.
    const gl = empty ? surface.gl !== null : wantsGl(surface, width, height);
    if (surface.broken || (surface.gl && !gl) || (surface.plain && gl))
      freshCanvas(surface);
    canvas = surface.element;
    canvas.width = width;
    canvas.height = height;
    surface.broken = false;
    surface.reported = false;
    if (gl) {
      if (!surface.gl) {
        const made = glPresenter(canvas);
        if (made === null) {
          // No WebGL here, or not what the picture needs: a 2D canvas
          // from now on.
          surface.glRefused = true;
          freshCanvas(surface);
        } else {
          glLimits = made.limits;
          surface.gl = made;
          canvas.addEventListener('webglcontextlost', function () {
            if (surface.gl !== made)
              return;
            leaveGl(surface);
            repaintNow(surface);
          });
        }
      }
      if (surface.gl) {
        if (surface.gl.resize())
          return;
        // The browser gave a smaller drawing buffer, or a texture failed:
        // this size goes into a 2D canvas.
        freshCanvas(surface);
      }
    }
    surface.plain = true;
    canvas = surface.element;
    if (empty || sure)
      return;
    const context = canvas.getContext('2d');
    let works = false;
    if (context !== null && !(context.isContextLost && context.isContextLost())) {
      context.fillStyle = '#000000';
      context.fillRect(0, 0, 1, 1);
      try {
        works = context.getImageData(0, 0, 1, 1).data[3] === 255;
      } catch (error) {
        works = false;
      }
    }
    surface.broken = !works;
  }

  // A bevel as the desktop draws it: 1 pixel light above and left and dark
  // below and right when raised, the other way round when lowered; the
  // outer ring on the edge, the inner one inside it.
  function bevels(outer, inner) {
    const Raised = 2, Lowered = 1;
    const rings = [];
    const ring = function (cut, width) {
      if (cut !== Raised && cut !== Lowered)
        return;
      const topLeft = cut === Raised ? light : dark;
      const bottomRight = cut === Raised ? dark : light;
      rings.push('inset ' + width + 'px ' + width + 'px 0 0 ' + topLeft);
      rings.push('inset -' + width + 'px -' + width + 'px 0 0 ' + bottomRight);
    };
    ring(outer, 1);
    ring(inner, outer === Raised || outer === Lowered ? 2 : 1);
    return rings.join(', ');
  }

  function requestFrame() {
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(paint);
    }
  }

  function showTitle() {
    if (pendingTitle === null || pendingTitle === shownTitle)
      return;
    const text = pendingTitle;
    shownTitle = text;
    document.title = text;
    caption.textContent = text;
    for (const surface of surfaces.values())
      if (surface.kind === ImageKind)
        surface.element.setAttribute('aria-label', pictureName(text));
  }

  function paint() {
    // The move that came since the last frame is reported first, so that
    // this frame shows it; its drawing asks for no frame of its own.
    try {
      reportPendingMove();
    } finally {
      frameRequested = false;
    }
    showTitle();
    const ids = paintPending;
    paintPending = new Set();
    for (const id of ids) {
      const surface = surfaces.get(id);
      if (surface && surface.kind === ImageKind)
        Module._equitide_paint(id);
    }
  }

  // The pointer, in pixels of the form's client area. Every pointer is
  // captured by the form while a button is down, so that the program hears
  // of moves and releases outside the page and decides itself which of them
  // count (only a left press holds the mouse; see the forms library).
  const Press = 0, DoubleClick = 1, Release = 2, Move = 3;
  const ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;
  // The desktop's double-click: the same button again within less than
  // 400 ms, the pointer never more than 5 pixels from the first press in
  // between; a third press starts afresh. Where the browser counts the
  // clicks itself by the system's settings and says so on the press
  // (UIEvent.detail: WebKit does; Chromium and Firefox give their count only
  // to the mouse events, which the page's pressed pointer suppresses), every
  // second click of its count is the double-click, within the system's time;
  // the pointer's way in between still counts by the 5 pixels.
  const DoubleClickTime = 400, DoubleClickDistance = 5;
  let lastPress = null;

  function buttonOf(browserButton) {
    switch (browserButton) {
      case 0: return 0; // left, or a finger or pen touching
      case 2: return 1; // right
      case 1: return 2; // middle
      default: return -1;
    }
  }

  function shiftOf(event, extra) {
    let flags = extra;
    if (event.shiftKey) flags |= ssShift;
    if (event.altKey) flags |= ssAlt;
    if (event.ctrlKey) flags |= ssCtrl;
    if (event.buttons & 1) flags |= ssLeft;
    if (event.buttons & 2) flags |= ssRight;
    if (event.buttons & 4) flags |= ssMiddle;
    return flags;
  }

  // The CSS pixel drawn at the device pixel under a position in the page.
  // The pointer stands on a whole device pixel; where a CSS pixel is not a
  // whole number of device pixels, the browser shows each device pixel as
  // the CSS pixel under its centre (the lower one where the centre lies on
  // the border between two), so a press acts on what is drawn where it
  // happens, as on the desktop at a scale factor. The browser hands the
  // position over in single precision: a device pixel's own corner can come
  // back a few thousandths short of it far from the origin.
  function drawnPixel(position) {
    const ratio = window.devicePixelRatio || 1;
    const device = Math.floor(position * ratio + 0.01);
    return Math.ceil((device + 0.5) / ratio) - 1;
  }

  // Where the pointer was and which buttons were down when the program last
  // heard of it, or will hear of it with the move still to be reported.
  let lastReported = null;

  // The pointer moves that come between two frames are one move, the last,
  // as the desktop's window systems compress them: a fast mouse reports
  // several moves a frame, and each reported move draws the whole scene.
  // The move is reported at the next frame, or at once before anything else
  // the program hears of (a press, a release, the lost focus, a resize), so
  // that everything keeps its order and happens where the pointer was then.
  let pendingMove = null;

  function reportPendingMove() {
    const move = pendingMove;
    if (move === null)
      return;
    pendingMove = null;
    Module._equitide_mouse(Move, 0, move.shift, move.x, move.y);
  }

  // An event as the program hears of it: the keys and buttons held, and the
  // position in pixels of the form's client area as it was then. While the
  // message is open the program gets no mouse, as the desktop's window
  // under its message box; the pointer still captured by the form would
  // bring it moves and the release.
  function heard(element, event, input) {
    if (errorDialog.open)
      return null;
    lastReported = { x: event.clientX, y: event.clientY, buttons: event.buttons };
    const area = element.getBoundingClientRect();
    return { shift: shiftOf(event, input === DoubleClick ? ssDouble : 0),
             x: drawnPixel(event.clientX) - area.left, y: drawnPixel(event.clientY) - area.top };
  }

  function report(element, event, input, button) {
    reportPendingMove();
    const at = heard(element, event, input);
    if (at !== null)
      Module._equitide_mouse(input, button, at.shift, at.x, at.y);
  }

  function moved(element, event) {
    const at = heard(element, event, Move);
    if (at !== null) {
      pendingMove = at;
      requestFrame();
    }
  }

  function near(event, press) {
    return Math.abs(event.clientX - press.x) <= DoubleClickDistance
           && Math.abs(event.clientY - press.y) <= DoubleClickDistance;
  }

  function pressed(element, event, button) {
    const now = event.timeStamp;
    const counted = event.detail > 0;
    const double = lastPress !== null && lastPress.button === button
                   && (counted ? event.detail % 2 === 0 : now - lastPress.time < DoubleClickTime && near(event, lastPress));
    lastPress = double ? null : { button: button, time: now, x: event.clientX, y: event.clientY };
    report(element, event, double ? DoubleClick : Press, button);
  }

  function listen(element) {
    element.addEventListener('pointerdown', function (event) {
      if (!event.isPrimary)
        return;
      event.preventDefault();
      const button = buttonOf(event.button);
      if (button < 0)
        return;
      element.setPointerCapture(event.pointerId);
      pressed(element, event, button);
    });
    element.addEventListener('pointerup', function (event) {
      if (!event.isPrimary)
        return;
      const button = buttonOf(event.button);
      if (button >= 0)
        report(element, event, Release, button);
    });
    element.addEventListener('pointermove', function (event) {
      if (!event.isPrimary)
        return;
      // A button pressed or released while another is held comes as a move
      // that names it; one the program does not know (back, forward) is
      // not reported at all, as on the desktop.
      const button = buttonOf(event.button);
      // WebKit names a button in plain moves too, while another is held (a
      // move of a left drag with the right held comes as left, buttons 3):
      // a button that is held as it was before is neither pressed nor
      // released, and the move is a move.
      const bit = button < 0 ? 0 : [1, 2, 4][button];
      const changed = lastReported === null || ((event.buttons ^ lastReported.buttons) & bit) !== 0;
      if (event.button >= 0 && (button < 0 || changed)) {
        if (button < 0)
          return;
        const down = (event.buttons & bit) !== 0;
        if (down)
          pressed(element, event, button);
        else
          report(element, event, Release, button);
        return;
      }
      // A move that leaves the pointer where it was, with the same buttons,
      // is no move: a window system reports none. Browsers send such moves
      // (WebKit each move twice as the pointer crosses the window's edge).
      if (lastReported !== null && event.clientX === lastReported.x && event.clientY === lastReported.y
          && event.buttons === lastReported.buttons)
        return;
      // Once the pointer has gone further from the press, the next press
      // starts afresh, even back at the same place.
      if (lastPress !== null && !near(event, lastPress))
        lastPress = null;
      moved(element, event);
    });
    // A touch the browser takes over (a scroll, a gesture) ends like a lost
    // window: the button is let go where nobody sees it.
    element.addEventListener('pointercancel', function (event) {
      if (event.isPrimary) {
        reportPendingMove();
        Module._equitide_blur();
      }
    });
    element.addEventListener('contextmenu', function (event) { event.preventDefault(); });
    // The mouse's back and forward buttons mean nothing to the program, as
    // on the desktop; the browser would leave the page on their release.
    for (const type of ['mouseup', 'pointerup', 'auxclick']) {
      element.addEventListener(type, function (event) {
        if (event.button === 3 || event.button === 4)
          event.preventDefault();
      });
    }
    // No middle-button scrolling, no text selection by dragging.
    element.addEventListener('mousedown', function (event) { event.preventDefault(); });
  }

  window.addEventListener('blur', function () {
    if (Module.calledRun) {
      reportPendingMove();
      Module._equitide_blur();
    }
  });
  window.addEventListener('resize', function () {
    if (Module.calledRun) {
      reportPendingMove();
      Module._equitide_resize(page.clientWidth(), page.clientHeight());
    }
  });

  function ranges(count, fill) {
    const bytes = count * 4;
    const at = Module._malloc(bytes);
    if (at === 0)
      throw new Error('not enough memory for ' + count + ' ranges');
    try {
      const got = fill(at);
      return Array.from(new Int32Array(Module.HEAPU8.buffer, at, got));
    } finally {
      Module._free(at);
    }
  }

  function pictureSurface() {
    for (const surface of surfaces.values())
      if (surface.kind === ImageKind && surface.element.id === 'ImgDisplay')
        return surface;
    return null;
  }

  const api = {
    ready: ready,
    draws: 0,
    sweepRanges: function (steps) {
      return ranges(steps + 1, function (at) { return Module._equitide_sweep_ranges(steps, at); });
    },
    pointerRanges: function (width, height) {
      return ranges(width * height, function (at) { return Module._equitide_pointer_ranges(width, height, at); });
    },
    // For the tests: the Sun angle, and the picture's bitmap and canvas as
    // bytes (red, green, blue, alpha), each width x height.
    sunAngle: function () { return Module._equitide_sun_angle(); },
    picturePixels: function () {
      const surface = pictureSurface();
      const canvas = surface.element;
      const at = Module._equitide_picture_pixels();
      const bytes = canvas.width * canvas.height * 4;
      return {
        width: canvas.width,
        height: canvas.height,
        bitmap: at ? new Uint8Array(Module.HEAPU8.buffer, at, bytes).slice() : null,
        shown: surface.gl ? surface.gl.read() : canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data,
      };
    },
    // For the tests and the benchmarks: the picture from now on through
    // 'webgl' where it works (in Blink), a '2d'
    // canvas, or (null) as the page chooses, on a new canvas painted whole;
    // returns what it goes through.
    presentWith: function (kind) {
      preferred = kind;
      glDeferred = false;
      const surface = pictureSurface();
      surface.glRefused = false;
      presentAnew(surface);
      return api.presentation();
    },
    presentation: function () { return pictureSurface().gl ? 'webgl' : '2d'; },
    // For the tests: bytes of the canvas's size put into the picture as the
    // program's are, until the program paints again.
    showPixels: function (pixels) {
      const surface = pictureSurface();
      const canvas = surface.element;
      page.putPixels(surface.id, new Uint8ClampedArray(pixels), canvas.width, canvas.height, null);
    },
    // For the benchmarks: the scene drawn n times, and what the next frame
    // would show (every picture, the caption) put into the page now.
    drawScene: function (n) { return Module._equitide_draw_scene(n); },
    fill: function (n) { return Module._equitide_fill(n); },
    paintNow: function () {
      showTitle();
      for (const [id, surface] of surfaces)
        if (surface.kind === ImageKind)
          Module._equitide_paint(id);
    },
  };
  window.equitide = api;

  // The program could not start (no WebAssembly in this browser, or the
  // folder's page opened as a file, from which browsers load no separate
  // WebAssembly; the one-file page carries its own inside).
  const fromDisk = location.protocol === 'file:' && !self.equitideOneFile;
  const noWebAssembly = typeof WebAssembly !== 'object';
  // A browser without WebAssembly, or one whose WebAssembly lacks what the
  // program is built with (its compiler or linker refuses the module), is
  // too old for the page: the user is told so in German, and the engine's
  // own words, for whoever looks into the console, go there.
  function tooOld(what) {
    return noWebAssembly || what instanceof WebAssembly.CompileError || what instanceof WebAssembly.LinkError;
  }
  function notStarted(what) {
    let reason;
    if (fromDisk) {
      reason = 'Die Seite muss von einem Webserver geladen werden, nicht als Datei. Als Datei öffnet sich equitide.html.';
    } else if (tooOld(what)) {
      console.error('equitide: the WebAssembly did not start: ' + what);
      reason = 'Dieser Browser kann das Programm nicht ausführen: Er unterstützt WebAssembly nicht so weit, '
               + 'wie das Programm es braucht. Bitte öffnen Sie die Seite in einem neueren Browser.';
    } else {
      reason = 'Das Programm konnte nicht starten: ' + what;
    }
    caption.textContent = reason;
    page.showError(reason);
  }

  // Where the loader cannot even try, the page says so at once: its failed
  // fetch of the WebAssembly is not reported to the page.
  if (fromDisk || noWebAssembly)
    setTimeout(function () { notStarted('kein WebAssembly'); }, 0);

  // Served with its manifest, the page installs as an app and starts
  // without a network: its worker keeps the folder's files. The one file
  // has no manifest and no worker.
  if (!fromDisk && location.protocol !== 'file:' && 'serviceWorker' in navigator
      && document.querySelector('link[rel="manifest"]') !== null) {
    navigator.serviceWorker.register('equitide-worker.js').catch(function (error) {
      console.warn('equitide: the page will not start offline: ' + error);
    });
  }

  return { equitidePage: page, onAbort: notStarted };
})();
