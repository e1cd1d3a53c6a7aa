// What a run draws on: the screen, a canvas showing the 320 x 200 frame at
// 4:3, and the console of text mode.
const kWidth = 320;
const kHeight = 200;

// The frame is shown at 4:3 in the largest such area that fits the stage,
// centred and letterboxed in black: the canvas holds the frame scaled by
// nearest neighbour to the largest whole multiple that fits the area, and
// the browser's compositor scales that smoothly to the area, so the pixels
// stay crisp and even at any size while a frame costs one small copy.
export class Screen {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.frame = document.createElement('canvas');
    this.frame.width = kWidth;
    this.frame.height = kHeight;
    this.frameContext = this.frame.getContext('2d', { alpha: false });
    this.image = this.frameContext.createImageData(kWidth, kHeight);
    new ResizeObserver(() => this.resize()).observe(canvas.parentElement);
    this.resize();
  }

  draw(rgba) {
    this.image.data.set(rgba);
    this.frameContext.putImageData(this.image, 0, 0);
    this.paint();
  }

  clear() {
    this.frameContext.fillStyle = '#000';
    this.frameContext.fillRect(0, 0, kWidth, kHeight);
    this.paint();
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
    const scale = window.devicePixelRatio || 1;
    const multiple = Math.max(1, Math.min(Math.floor((w * scale) / kWidth), Math.floor((h * scale) / kHeight)));
    if (this.canvas.width !== kWidth * multiple) {
      this.canvas.width = kWidth * multiple;
      this.canvas.height = kHeight * multiple;
    }
    this.paint();
  }

  paint() {
    this.context.imageSmoothingEnabled = false;
    this.context.drawImage(this.frame, 0, 0, this.canvas.width, this.canvas.height);
  }

  // The frame on screen as a PNG of 320 x 200.
  png() {
    return new Promise((resolve) => this.frame.toBlob(resolve, 'image/png'));
  }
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
