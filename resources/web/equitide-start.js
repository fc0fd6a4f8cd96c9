// The one file's start: its program's WebAssembly is in the page, as the
// base64 text of the inert script element "equitide-wasm" before this
// script. It is decoded and compiled here, at once, while the browser goes
// on with the page's script and the program's JavaScript; equitideStart,
// called between the two, has the program's loader take this module and
// instantiate it with the imports that the loader hands over. An engine that
// refuses the module (too old for it) ends the start as the loader's own
// refusal does, through Module.onAbort. Once the program's main has drawn,
// its first picture goes into the page at once, not at the frame after.
'use strict';

var equitideStart = (function () {
  const element = document.getElementById('equitide-wasm');
  if (element === null || typeof WebAssembly !== 'object')
    return function () {};
  const text = element.textContent.trim();
  element.remove();
  let bytes;
  if (typeof Uint8Array.fromBase64 === 'function') {
    bytes = Uint8Array.fromBase64(text);
  } else {
    const binary = atob(text);
    bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i)
      bytes[i] = binary.charCodeAt(i);
  }
  // A refusal is reported once the program asks for the module, as the
  // engine's own error.
  const compiled = WebAssembly.compile(bytes);
  compiled.catch(function () {});

  return function (program) {
    program.instantiateWasm = function (imports, receive) {
      compiled.then(function (module) {
        return WebAssembly.instantiate(module, imports);
      }).then(function (instance) {
        receive(instance);
      }, function (reason) {
        console.warn('failed to asynchronously prepare wasm: ' + reason);
        if (program.onAbort)
          program.onAbort(reason);
      });
      return {};
    };
    // main is called as an export: the loader's own call ends in an exit
    // that it throws and catches, which the page has no use for (the
    // program stays running).
    program.noInitialRun = true;
    program.onRuntimeInitialized = function () {
      program._main(0, 0);
    };
    program.postRun = [function () {
      if (window.equitide && window.equitide.paintNow)
        window.equitide.paintNow();
    }];
  };
})();
