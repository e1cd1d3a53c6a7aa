// The effect's steps written out literally, one pixel and one particle at a
// time, exactly as the frame cycle describes them: clear backBuf, update and
// plot every particle, filter, copy to the screen. The fast forms in
// effect.cpp and blur.cpp must give the same frames to the last bit; the
// tests and the benchmark compare them with these.
#pragma once

// The glow filter row by row in place: each pixel waits for its left
// neighbour's new value.
void BlurLiteral();

// The phases with BlurLiteral, the swirl's sine and cosine computed for
// every particle in every frame and every random draw through RandBelow.
void SwirlPhaseLiteral(int count);
void ScatterPhaseLiteral(int count);
void ReturnPhaseLiteral(int count);
void FadeOutLiteral();

// Effect() built from the literal steps; same result and frames.
unsigned char EffectLiteral();
