// What a run draws on: the screen, a canvas showing the 320 x 200 frame at
// 4:3, and the console of text mode.
const kWidth = 320;
const kHeight = 200;

// The frame is shown at 4:3 in the largest such area that fits the stage,
// centred and letterboxed in black: the canvas holds the 320 x 200 frame
// itself and the browser's compositor scales it to the area by nearest
// neighbour, so that a frame costs one copy into the canvas. (A smooth
// scale, in the page or in the compositor, took twice the CPU.)
export class Screen {
  constructor(canvas) {
    this.canvas = canvas;
    canvas.width = kWidth;
    canvas.height = kHeight;
    this.context = canvas.getContext('2d', { alpha: false });
    new ResizeObserver(() => this.resize()).observe(canvas.parentElement);
    this.resize();
  }

  // rgba: the frame's 320 x 200 RGBA bytes, drawn as they are.
  draw(rgba) {
    this.context.putImageData(new ImageData(rgba, kWidth, kHeight), 0, 0);
  }

  clear() {
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, kWidth, kHeight);
  }

  resize() {
    const stage = this.canvas.parentElement;
    const width = Math.max(1, stage.clientWidth);
    const height = Math.max(1, stage.clientHeight);
    const w = Math.max(1, Math.min(width, Math.floor((height * 4) / 3)));
    const h = Math.max(1, Math.min(height, Math.floor((width * 3) / 4)));
    Object.assign(this.canvas.style, {
      left: `${Math.floor((width - w) / 2)}px`, top: `${Math.floor((height - h) / 2)}px`,
      width: `${w}px`, height: `${h}px`,
    });
  }

  // The frame on screen, 320 x 200 RGBA bytes.
  rgba() {
    return this.context.getImageData(0, 0, kWidth, kHeight).data;
  }
}

// width x height RGBA bytes as a PNG.
export function pngOf(rgba, width, height) {
  const canvas = new OffscreenCanvas(width, height);
  canvas.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
  return canvas.convertToBlob({ type: 'image/png' });
}

// The console of text mode: the program's messages as written, each also
// given to `announce` (the page's live region).
export class TextConsole {
  constructor(element, announce) {
    this.element = element;
    this.announce = announce;
  }

  clear() {
    this.element.textContent = '';
    this.element.hidden = true;
  }

  write(text) {
    this.element.textContent += text;
    this.element.hidden = false;
    this.announce(this.element.textContent);
  }
}
