/*
 * Turns SDL events and end signals into changes of the shared player state. HandleWindowEvents
 * takes events from the queue and passes keys and motion to their handlers. These either set flags
 * that the waiting code reads afterwards, such as redrawNeeded and keyCame, or go through
 * AskPlayer, which records a request and stops the run. While waitingForKey is set, keys, clicks
 * and motion lose their usual effects.
 */
#include "player/window_events.h"

#include <SDL.h>

#include <cstdlib>

#include "core/backend.h"
#include "player/end_signals.h"
#include "player/player_state.h"
#include "player/player_window.h"
#include "player/screenshot.h"

namespace {

// With --loop, as a screensaver: the pointer moved further than this from
// where it was first seen, or a click, ends the program (xscreensaver's
// own pointer hysteresis is 10 pixels).
constexpr int kPointerHysteresis = 10;
struct PointerStart {
  bool known = false;
  int x = 0, y = 0;
};
PointerStart pointerStart;

void HandleMotion(const SDL_MouseMotionEvent& motion) {
  PointerMoved();
  if (!player.settings.loop || player.waitingForKey) return;
  // The first motion seen outside a key wait becomes the reference, so its own distance is 0. The
  // reference then stays put, so slow movement adds up: 10 pixels on an axis is still tolerated,
  // 11 ends the program.
  if (!pointerStart.known) pointerStart = {true, motion.x, motion.y};
  if (std::abs(motion.x - pointerStart.x) > kPointerHysteresis ||
      std::abs(motion.y - pointerStart.y) > kPointerHysteresis)
    EndPlayer();
}

bool IsModifier(SDL_Keycode sym) { return sym >= SDLK_LCTRL && sym <= SDLK_RGUI; }

void HandleKey(const SDL_KeyboardEvent& key) {
  SDL_Keycode sym = key.keysym.sym;
  if (player.waitingForKey) {
    // Repeats are left out so that a key still held from before does not answer the wait, and a
    // modifier alone does not count either.
    if (!key.repeat && !IsModifier(sym)) player.keyCame = true;
    return;
  }
  // Tested before the repeat check, so holding Esc or Q also works; the keys below act once per
  // press.
  if (sym == SDLK_ESCAPE || sym == SDLK_q) return EndPlayer();
  if (key.repeat) return;
  bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
  if (sym == SDLK_F11 || (enter && (key.keysym.mod & KMOD_ALT))) {
    TogglePlayerFullscreen();
    player.redrawNeeded = true;
  } else if (sym == SDLK_F12) {
    SaveScreenshot(player.frame, player.palette);
  } else if (sym == SDLK_SPACE) {
    SetPaused(!player.clock.held);
  } else if (sym == SDLK_r) {
    AskPlayer({PlayerRequestKind::kNewSeed, "", 0});
  } else if (sym == SDLK_n) {
    AskPlayer({PlayerRequestKind::kSameSeed, "", 0});
  } else if (player.settings.loop && !IsModifier(sym)) {
    EndPlayer();
  }
}

}  // namespace

// Until the run stops, a later request replaces an earlier one, except that nothing replaces the
// end.
void AskPlayer(const PlayerRequest& request) {
  if (PlayerEnding()) return;
  SetPaused(false);
  player.request = request;
  StopRun();
}

void EndPlayer(int exitStatus) { AskPlayer({PlayerRequestKind::kEnd, "", exitStatus}); }

bool PlayerEnding() { return player.request.kind == PlayerRequestKind::kEnd; }

void HandleWindowEvents() {
  SDL_Event event;
  // The end is tested before polling, so no event is taken from the queue and then dropped.
  while (!EndSignalCaught() && !PlayerEnding() && SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        // Outside a key wait the flag set below does no harm, as WaitKeyInWindow clears it when it
        // starts.
        if (!player.waitingForKey) EndPlayer();
        player.keyCame = true;  // closing the message's window is its key
        break;
      case SDL_KEYDOWN: HandleKey(event.key); break;
      case SDL_MOUSEMOTION: HandleMotion(event.motion); break;
      case SDL_MOUSEBUTTONDOWN:
        if (player.settings.loop && !player.waitingForKey) EndPlayer();
        break;
      case SDL_DROPBEGIN: player.dropTaken = false; break;
      case SDL_DROPFILE:
        // Of several files dropped together only the first is asked for. The request holds its own
        // copy of the path, so SDL's string can be freed, which is due for the ignored files too.
        if (!player.dropTaken) AskPlayer({PlayerRequestKind::kDroppedPicture, event.drop.file, 0});
        player.dropTaken = true;
        SDL_free(event.drop.file);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED)
          player.redrawNeeded = true;
        break;
      default: break;
    }
  }
  // If an end was already asked, this changes nothing and the earlier exit status stays.
  if (EndSignalCaught()) EndPlayer();
  HideRestingPointer();
  player.handledAt = SDL_GetTicks64();
}
