// What the effect holds and how long it runs, for every layer: the particle
// limit, each phase's frames and the frame each phase starts on.
#pragma once

constexpr int kMaxParticles = 4680;

constexpr int kSwirlFrames = 900;
constexpr int kScatterFrames = 1200;
constexpr int kReturnFrames = 1000;
constexpr int kFadeFrames = 50;
constexpr unsigned kFadePauseMs = 60;  // the pause after each fade frame
constexpr int kEffectFrames = kSwirlFrames + kScatterFrames + kReturnFrames + kFadeFrames;

// The first frame of the swirl, the scatter, the return and the fade-out.
constexpr int kSwirlStart = 0;
constexpr int kScatterStart = kSwirlFrames;
constexpr int kReturnStart = kScatterStart + kScatterFrames;
constexpr int kFadeStart = kReturnStart + kReturnFrames;
