// What the page (page.js) and its workers (convert.js, record-worker.js)
// share: an instance of a compiled module (the player's, embers-web.js's
// createEmbers, or the recording one's), bytes copied into its memory and
// records read out of it, and the one form of a line saying why a file
// cannot be played.
export function instantiate(create, compiled, page = {}) {
  return create({
    page,
    printErr() {},  // an unpaced run's message: its status says it
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
      return {};
    },
  });
}

export function copyIn(module, bytes) {
  const at = module._malloc(Math.max(1, bytes.length));
  if (at === 0) throw new RangeError('out of memory');
  module.HEAPU8.set(bytes, at);
  return at;
}

// A record the module returned, read after the call, whose allocations may
// have grown the memory and so replaced its buffer.
export const record = (module, at, size) => new DataView(module.HEAPU8.buffer, at, size);

export const cannotRead = (name, cause) => `embers: cannot read '${name}': ${cause}`;
