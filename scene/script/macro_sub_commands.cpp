// SPECIAL (opcode 0x11): one sub-command word selecting a screen fade, a background tone, a view
// slide, a map level, an extras feature, the background line scroll, a message that goes on by
// itself, a random number or the cancel lock. The arguments come in A[0..3].

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "engine/anime/anime.h"
#include "engine/app/context.h"
#include "engine/app/doors.h"
#include "engine/core/debug_trace.h"
#include "engine/core/step_task.h"
#include "engine/gfx/display/ddraw_func.h"
#include "engine/sound/dsound_func.h"
#include "game/game_context.h"
#include "game/macro_vars.h"
#include "game/save_files.h"
#include "game/system_data.h"
#include "scene/scene_context.h"
#include "scene/script/macro_tasks.h"
#include "scene/script/tamvik_macro.h"
#include "scene/ui/tamvik_func.h"
#include "scene/ui/tamvik_icon.h"
#include "scene/ui/tamvik_map.h"

namespace {

// The work block of the SPECIAL tasks: byte 0 the stop request (line scroll, fade control),
// byte 1 the step, then the task's own values.
struct SpecialWork {
  // Set to 1 by RequestStop (SPECIAL 20 or 22). The line-scroll task reads it in step 3 and the
  // fade-control task in steps 2 and 3.
  uint8_t stop;
  uint8_t step;
  // DecodeBgtone writes this field in a tone task that is already running, so a second BGTONE on
  // the same plane changes its goal instead of starting another task.
  uint16_t target;   // tone tasks: the tone asked for
  uint16_t current;  // tone tasks: the tone shown
  // Compared with A[2] in the slide's step 3. It grows by one after each pair of moves.
  uint16_t count;    // slides: swings done
  uint8_t rest[4];
  // Set in step 1 from the scene's first background. Only mode 1 fades the layers back in step 4.
  uint8_t mode;      // line scroll: 0 none, 1 raster and fade, 2 raster (byte 12)
  uint8_t rest2[3];
};
// TaskWorkAs<SpecialWork> reads the work block of a running task through this layout, so the
// struct must be exactly as large as TaskWork.
static_assert(sizeof(SpecialWork) == sizeof(TaskWork));

// The same name constants go to SetDecodeTask when a task starts and to RequestStop when SPECIAL
// 20 or 22 looks the task up.
constexpr const char* kLineScrollName = "CTamvikMacro::DecodeLineScroll";
constexpr const char* kFadeControlName = "CTamvikMacro::DecodeFadeControl";
// Both arrays are indexed by plane: plane 0 is SURFACE_BG with Bg0Tone, and plane 1 is SURFACE_FG
// with Bg1Tone.
constexpr std::array<const char*, 2> kToneNames = {"CTamvikMacro::Bg0Tone",
                                                   "CTamvikMacro::Bg1Tone"};
constexpr std::array<SurfaceId, 2> kToneLayers = {SURFACE_BG, SURFACE_FG};

CTamvikMacro& Macro() { return Scene().macro; }

// EnterSubCommand clears continue_flag on every frame the task runs, so the interpreter decodes
// its next command only after this sets it again.
void FinishSubCommand(GameTaskRec* task) {
  EndCommand(task);
  Macro().continue_flag = 1;
}

// The interpreter's timer, started afresh / ended.
void StartTimer() {
  CTamvikMacro& macro = Macro();
  // Any earlier timer is let go with the same call EndTimer uses, so a restart measures from zero.
  if (macro.wait_timer != nullptr) Ctx().anime.GetTimer(macro.wait_timer, 0, 1);
  macro.wait_timer = Ctx().anime.CreateTimer();
}
void EndTimer() {
  CTamvikMacro& macro = Macro();
  if (macro.wait_timer != nullptr) {
    Ctx().anime.GetTimer(macro.wait_timer, 0, 1);
    macro.wait_timer = nullptr;
  }
}
// The common head: a task whose owner is gone ends at once; otherwise decoding is held.
bool EnterSubCommand(StepTask<SpecialWork>& step, GameTaskRec* task) {
  // When StopDecoding deletes the interpreter first and runs each task once more, this branch ends
  // the task and leaves continue_flag alone.
  if (step.OwnerGone()) {
    EndTimer();  // the interpreter's timer, which a slide or NoWaitPrint may hold
    EndCommand(task);
    return false;
  }
  // The flag is cleared on every pass, not just the first, so a step that returns early keeps the
  // interpreter waiting.
  Macro().continue_flag = 0;
  return true;
}

// A live task of that name (one that ended this frame does not count).
GameTaskRec* FindLive(const char* name) {
  for (GameTaskRec* t = Ctx().game_task.root(); t != nullptr; t = t->next) {
    // A record that is marked deleted, or whose function is cleared, counts as ended even though
    // it is still in the list.
    if (!t->deleted && t->function != nullptr && t->name == name) return t;
  }
  return nullptr;
}

// Milliseconds since the timer started; a missing timer reads as long past any wait.
int32_t TimerMs() {
  const AnimeHandle timer = Macro().wait_timer;
  // INT32_MAX makes the slide's `TimerMs() < interval` false and NoWaitPrint's `> messageWait`
  // true, so a step waiting on a missing timer goes on at once.
  return timer == nullptr ? INT32_MAX : Ctx().anime.GetTimer(Macro().wait_timer, 1, 0);
}

// The screen fade of the SPECIAL commands, in the scene's fade handle (cleared when it ends).
void StartFade(int from, int to, int frames, int type) {
  SceneContext& scene = Scene();
  CDdrawAnime& anime = Ctx().anime;
  // Only one SPECIAL screen fade exists at a time; a new one first deletes the fade still running.
  if (scene.screen_fade_handle != nullptr) anime.DeleteRef(&scene.screen_fade_handle);
  scene.screen_fade_handle = anime.CreateFade(from, to, frames, type);
  // SetAutoClear nulls the handle when the fade ends, and FadeTask and OM_WallChange poll for
  // that. If the fade could not be created, the handle stays null and the waiters go on at once.
  if (scene.screen_fade_handle != nullptr) anime.SetAutoClear(&scene.screen_fade_handle);
}

// ---- Tones ----

// Detaches and releases the tone copy of a layer; its tone is 100 again.
void ReleaseToneSurface(int plane) {
  CTamvikMacro& macro = Macro();
  // Each entry holds a user surface number, or -1 when the plane holds no copy.
  int32_t& number = macro.tone_surface[static_cast<size_t>(plane)];
  if (number != -1) Ctx().ddraw.DeleteUserSurface(number);
  number = -1;
  // Tone 100 marks the layer as showing its own picture; DecodeBgtone and the tone task read this
  // field.
  if (LayerRec* rec = Ctx().ddraw.GetLayer(kToneLayers[static_cast<size_t>(plane)])) rec->tone = 100;
}

// Makes the tone copy of the layer's picture when none is held. False when it cannot be made.
bool HoldToneSurface(int plane) {
  CTamvikMacro& macro = Macro();
  int32_t& number = macro.tone_surface[static_cast<size_t>(plane)];
  // A copy that is already held is reused. It holds the picture taken before any toning, so each
  // redraw starts from the original rather than from an already darkened layer.
  if (number != -1) return true;
  CDdrawFunc& ddraw = Ctx().ddraw;
  const SurfaceId layer = kToneLayers[static_cast<size_t>(plane)];
  const LayerRec* rec = ddraw.GetLayer(layer);
  if (rec == nullptr) return false;
  const UserSurface made = ddraw.CreateUserSurface(rec->surface_width, rec->surface_height);
  // CreateUserSurface signals failure with a negative number, and GetUserSurface may still give
  // null; either way no copy is recorded.
  platform::Surface* copy = made < 0 ? nullptr : ddraw.GetUserSurface(made);
  if (copy == nullptr) return false;
  const Rect whole{0, 0, rec->surface_width, rec->surface_height};
  ddraw.BltToSurface(layer, whole, copy, whole, 0);
  number = made;
  return true;
}

// The layer's picture at `tone` percent over black (alpha tone x 256 / 100).
void DrawTone(int plane, int tone) {
  CDdrawFunc& ddraw = Ctx().ddraw;
  const SurfaceId layer = kToneLayers[static_cast<size_t>(plane)];
  const LayerRec* rec = ddraw.GetLayer(layer);
  platform::Surface* copy = ddraw.GetUserSurface(Macro().tone_surface[static_cast<size_t>(plane)]);
  if (rec == nullptr || copy == nullptr) return;
  const Rect whole{0, 0, rec->surface_width, rec->surface_height};
  // The layer is filled with 0, then the copy is blended over it. For example, tone 50 gives a
  // blend of 50*256/100 = 128, and tone 100 gives 256, the picture at full strength.
  ddraw.FillSurfaceRect(layer, 0, 0, rec->surface_width, rec->surface_height, 0);
  ddraw.BltAlpha(copy, whole, ddraw.GetSurface(layer), whole, 1,
                 static_cast<BlendWord>(tone * 256 / 100));
}

// The tone task of a plane: redraws the layer whenever the target changes; ends once the target
// is reached at 99 or above, giving the layer its own picture back.
void ToneTask(GameTaskRec* task, int plane) {
  StepTask<SpecialWork> step(Ctx().game_task, task);
  SpecialWork& work = step.work();
  auto finish = [&] {
    ReleaseToneSurface(plane);
    Ctx().ddraw.SetUpdate(SURFACE_ALL_LAYERS, 1);
    EndCommand(task);
  };
  // When the scene is going, the copy is dropped and the layer's tone is set back to 100 before
  // the task ends.
  if (step.OwnerGone()) {
    finish();
    return;
  }
  // Step 0 waits for a new target. Step 1 is reached in the same call, so the redraw happens on
  // the frame the change was seen.
  if (step.step() == 0) {
    if (work.target != work.current) {
      if (plane == 0) DebugPrint("Bg0tone tone=%d\n", work.target);
      // If the copy cannot be made, the task ends without drawing, and the layer's tone field
      // keeps its old value.
      if (!HoldToneSurface(plane)) {
        // The layer keeps the tone it shows.
        DebugPrint(plane == 0 ? "Bg0Tone CreateUserSurface Failed\n"
                              : "Bg1Tone CreateUserSurface Failed\n");
        EndCommand(task);
        return;
      }
      step.GoTo(1);
    } else if (work.target >= 99) {
      finish();
      return;
    } else {
      return;
    }
  }
  DrawTone(plane, work.target);
  // While FadeTask has the screen faded out, the redraw is made but no screen update is asked for;
  // the tone is still recorded.
  if (Macro().faded_out == 0) Ctx().ddraw.SetUpdate(SURFACE_ALL_LAYERS, 1);
  work.current = work.target;
  if (LayerRec* rec = Ctx().ddraw.GetLayer(kToneLayers[static_cast<size_t>(plane)])) {
    rec->tone = work.target;
  }
  step.GoTo(0);
}

// Task functions take only the record, so each plane has its own entry point.
void Bg0Tone(GameTaskRec* task) { ToneTask(task, 0); }
void Bg1Tone(GameTaskRec* task) { ToneTask(task, 1); }

// A tone in percent; above 100 it would blend brighter than the picture itself.
uint16_t ClampTone(uint16_t tone) { return std::min<uint16_t>(tone, 100); }

}  // namespace

void DecodeBgtone(GameTaskRec* task) {
  StepTask<SpecialWork> step(Ctx().game_task, task);
  if (!EnterSubCommand(step, task)) return;
  // The second run ends the command, so decoding resumes one frame after the tone was set.
  if (step.step() != 0) {
    EndTimer();
    FinishSubCommand(task);
    return;
  }
  // Any non-zero A[0] selects the FG plane. A[1] is limited to 100.
  const int plane = GetMacroA(0) != 0 ? 1 : 0;
  const uint16_t tone = ClampTone(GetMacroA(1));
  StartTimer();
  // When a tone task for the plane is already running, it only gets a new target.
  if (GameTaskRec* running = FindLive(kToneNames[static_cast<size_t>(plane)])) {
    TaskWorkAs<SpecialWork>(running)->target = tone;
    step.GoTo(1);
    return;
  }
  LayerRec* rec = Ctx().ddraw.GetLayer(kToneLayers[static_cast<size_t>(plane)]);
  const int32_t layer_tone = rec != nullptr ? rec->tone : 100;
  // A copy held with no live task: if the layer already shows tone 100 the command ends here;
  // otherwise the old copy is dropped, so that HoldToneSurface takes a fresh one from the layer.
  if (Macro().tone_surface[static_cast<size_t>(plane)] != -1) {
    DebugPrint("DecodeBgTone There is other swapsurface\n");
    if (layer_tone == 100) {
      EndTimer();
      FinishSubCommand(task);
      return;
    }
    ReleaseToneSurface(plane);
    DebugPrint("DecodeBgTone DeleteUserSurface\n");
  }
  auto* work = TaskNewBlock<SpecialWork>();
  work->target = tone;
  // current starts at the layer's tone. If A[1] equals it, the task never redraws; at 100 it ends
  // on its first frame.
  work->current = static_cast<uint16_t>(rec != nullptr ? rec->tone : 100);
  // The owner is the interpreter, not this command's task. The tone task outlives BGTONE, and
  // StopDecoding still reaches it through the interpreter.
  CTamvikMacro::SetDecodeTask(task->owner, plane == 0 ? &Bg0Tone : &Bg1Tone,
                              kToneNames[static_cast<size_t>(plane)], work);
  step.GoTo(1);
}

void DecodeBgFadetone(GameTaskRec* task) {
  StepTask<SpecialWork> step(Ctx().game_task, task);
  if (!EnterSubCommand(step, task)) return;
  CDdrawFunc& ddraw = Ctx().ddraw;
  const uint16_t bg = GetMacroA(0);
  const uint16_t from = ClampTone(GetMacroA(1));
  const uint16_t to = ClampTone(GetMacroA(2));
  const uint16_t speed = GetMacroA(3);
  // Planes are chosen by the bits of bg+1: bg 0 gives 1 (BG only), 1 gives 2 (FG only), 2 gives 3
  // (both), and 3 gives 4 (neither).
  auto selected = [bg](int plane) { return (((bg + 1) >> plane) & 1) != 0; };
  switch (step.step()) {
    case 0: {
      DebugPrint("BgFadeTone bg=%d tone=%d->%d speed=%d\n", bg, from, to, speed);
      // from is only traced and compared with to; the fade always starts from the layers as they
      // stand.
      if (to == from || bg >= 4) {
        FinishSubCommand(task);
        return;
      }
      // Each chosen layer is captured into the cleared crossfade surface before it is redrawn, so
      // the crossfade runs from the old look to the new tone.
      ddraw.ClearSurface(SURFACE_XFADE, 1);
      for (int plane = 0; plane < 2; ++plane) {
        if (!selected(plane)) continue;
        ddraw.CaptureLayer(kToneLayers[static_cast<size_t>(plane)], SURFACE_XFADE, 1);
        if (!HoldToneSurface(plane)) {
          DebugPrint("BgFadeTone CreateUserSurface Failed\n");
          FinishSubCommand(task);
          return;
        }
        DrawTone(plane, to);
      }
      // The crossfade is made on whichever of BG and FG has the higher layer index. It covers that
      // layer's view, or kPictureArea when the layer record is missing.
      const SurfaceId upper =
          ddraw.GetLayerIndex(SURFACE_BG) > ddraw.GetLayerIndex(SURFACE_FG) ? SURFACE_BG
                                                                           : SURFACE_FG;
      const LayerRec* rec = ddraw.GetLayer(upper);
      const Rect view = rec != nullptr ? Rect{rec->screen_x, rec->screen_y,
                                              rec->screen_x + rec->view_width,
                                              rec->screen_y + rec->view_height}
                                       : kPictureArea;
      // The time is speed*1000/960; for example, speed 96 gives 100.
      PictureCrossFade(upper, static_cast<uint32_t>(speed) * 1000 / 960, &view);
      step.GoTo(1);
      return;
    }
    case 1:
      if (!IsScreenFadeDone()) return;
      for (int plane = 0; plane < 2; ++plane) {
        if (!selected(plane)) continue;
        if (LayerRec* rec = ddraw.GetLayer(kToneLayers[static_cast<size_t>(plane)])) rec->tone = to;
      }
      // Below 100 the copies stay held for later tone commands. At 100 the next frame releases
      // them; that changes nothing on screen, since tone 100 blends at 256.
      if (to < 100) {
        FinishSubCommand(task);
        return;
      }
      step.GoTo(2);
      return;
    default:
      for (int plane = 0; plane < 2; ++plane) {
        if (selected(plane)) ReleaseToneSurface(plane);
      }
      FinishSubCommand(task);
      return;
  }
}

// ---- Fades ----

namespace {

void FadeTask(GameTaskRec* task, bool out, int type) {
  StepTask<SpecialWork> step(Ctx().game_task, task);
  if (!EnterSubCommand(step, task)) return;
  switch (step.step()) {
    case 0:
      // ToneTask reads this flag to hold back screen updates while the screen is faded out.
      Macro().faded_out = out ? 1 : 0;
      // A fade out runs 0 to 256 and a fade in runs 256 to 0, over the low byte of A[0] in frames.
      // For example, A[0] = 0x013C gives 60 frames.
      StartFade(out ? 0 : 256, out ? 256 : 0, GetMacroA(0) & 255, type);
      step.GoTo(1);
      return;
    case 1:
      // Waits until SetAutoClear has nulled the handle, or goes on at once if StartFade made none.
      if (Scene().screen_fade_handle != nullptr) return;
      step.GoTo(2);
      return;
    default:
      FinishSubCommand(task);
      return;
  }
}

}  // namespace

void DecodeFadeout(GameTaskRec* task) { FadeTask(task, true, 0); }
void DecodeFadein(GameTaskRec* task) { FadeTask(task, false, 0); }
// Type 1 serves WHITEOUT and WHITEIN, and type 0 serves FADEOUT and FADEIN.
void DecodeWhiteout(GameTaskRec* task) { FadeTask(task, true, 1); }
void DecodeWhitein(GameTaskRec* task) { FadeTask(task, false, 1); }

// ---- Slides ----

namespace {

void MoveViews(bool horizontal, int by) {
  CDdrawFunc& ddraw = Ctx().ddraw;
  // BG, FG and FC are shifted by the same amount, so they move together.
  for (SurfaceId id : {SURFACE_BG, SURFACE_FG, SURFACE_FC}) {
    LayerRec* rec = ddraw.GetLayer(id);
    if (rec == nullptr) continue;
    (horizontal ? rec->screen_x : rec->screen_y) += by;
  }
  ddraw.SetUpdate(SURFACE_ALL_LAYERS, 1);
}

void SlideTask(GameTaskRec* task, bool horizontal) {
  StepTask<SpecialWork> step(Ctx().game_task, task);
  const int amplitude = GetMacroA(0) & 255;
  // This check comes before EnterSubCommand, which ends the task on the same condition, so the
  // views are put back first. At step 0 nothing has moved yet.
  if (step.OwnerGone() && step.step() != 0) {
    // The scene is going: the views go back where they were before the slide (they stand at
    // +amplitude after step 1's move, at -amplitude otherwise).
    MoveViews(horizontal, step.step() == 2 ? -amplitude : amplitude);
  }
  if (!EnterSubCommand(step, task)) return;
  const int32_t interval = GetMacroA(1) & 255;
  const int swings = GetMacroA(2) & 255;
  SpecialWork& work = step.work();
  switch (step.step()) {
    case 0:
      // With amplitude 4 the views go from 0 to -4 here, then +4 in step 1, -4 in step 2, and so
      // on, and back to 0 in the last step.
      MoveViews(horizontal, -amplitude);
      StartTimer();
      step.GoTo(1);
      return;
    case 1:
    case 2:
      // Each move waits until the timer has run for the low byte of A[1] in milliseconds.
      if (TimerMs() < interval) return;
      MoveViews(horizontal, step.step() == 1 ? 2 * amplitude : -2 * amplitude);
      StartTimer();
      // Next moves step 1 to step 2 and step 2 to step 3, where the pair is counted.
      step.Next();
      return;
    case 3:
      ++work.count;
      // The count is checked only after a pair of moves, so A[2] of 0 still gives one swing. A[2]
      // of 3 gives three.
      if (work.count >= swings) {
        EndTimer();
        step.GoTo(4);
      } else {
        step.GoTo(1);
      }
      return;
    default:
      // After step 2 the views stand at -amplitude, so adding amplitude returns them to where the
      // slide began.
      MoveViews(horizontal, amplitude);
      FinishSubCommand(task);
      return;
  }
}

}  // namespace

void HSlideTask(GameTaskRec* task) { SlideTask(task, true); }
void VSlideTask(GameTaskRec* task) { SlideTask(task, false); }

// ---- NoWaitPrint ----

void NoWaitPrint(GameTaskRec* task) {
  StepTask<SpecialWork> step(Ctx().game_task, task);
  // The scene is going after the message started: it and its voice go with it.
  if (step.OwnerGone() && step.step() >= 2) EndMessageForStop();
  if (!EnterSubCommand(step, task)) return;
  CTamvikMacro& macro = Macro();
  AdvState& adv = *GetAdvState();
  CDsoundFunc& sound = Ctx().dsound;
  switch (step.step()) {
    case 0:
      // Step 0 only lets one frame pass before the message is read.
      step.GoTo(1);
      return;
    case 1: {
      const uint16_t id = GetMacroA(0);
      // A[1] is the time, in milliseconds, that step 3 waits after the text and voice are done.
      adv.setMessageWait(GetMacroA(1));
      MessageData message;
      if (macro.GetMessageData(&message, id) == 0 || message.text == nullptr) {
        // Left waiting, the scene would stop for good: the message is passed over.
        DebugPrint("MessageData not Found!:0x%x %d\n", adv.sceneCode(), id);
        adv.setMessageWait(0);
        FinishSubCommand(task);
        return;
      }
      const char* lip = reinterpret_cast<const char*>(message.lip);
      TamvikFunc::ClearMessageText();
      TamvikFunc::PutMessageText(reinterpret_cast<const char*>(message.text), lip);
      const bool voice_on = GetSystemData()->voiceOff() == 0;
      // The talk animation starts only when the face id equals the bust-up id.
      if (adv.faceId() == adv.bustUpId()) {
        const bool voice_clock = message.voice != -1 && IsKeyTriggered(2) == 0 && voice_on;
        TamvikFunc::SetNcTalk(1, lip, voice_clock ? 1 : 0);
      }
      // Holding key 2, or voice being off in the system data, keeps the voice from playing. Any
      // voice already playing is stopped first.
      if (message.voice != -1 && IsKeyHeld(2) == 0 && voice_on) {
        sound.StopVoice();
        sound.PlayVoice(CTamvikMacro::VoiceFileName(message.voice).c_str());
      }
      step.GoTo(2);
      return;
    }
    case 2:
      if (!TamvikFunc::IsMessageDone()) return;
      // A voice that is still playing keeps the talk animation until step 3 sees it end.
      if (!TamvikFunc::IsVoicePlaying()) TamvikFunc::StopNcTalk();
      StartTimer();
      step.GoTo(3);
      return;
    case 3: {
      const bool held = IsKeyHeld(2) != 0;
      const bool cancel = IsKeyTriggered(1) != 0;
      const bool decide = IsKeyTriggered(0) != 0;
      // Key 2 held, the cancel key, or the auto-message setting of 1 cuts the voice short.
      // Otherwise the step returns until the voice ends.
      if (TamvikFunc::IsVoicePlaying() &&
          ((held || cancel) || GetSystemData()->autoMessage() == 1)) {
        sound.StopVoice();
      }
      if (TamvikFunc::IsVoicePlaying()) return;
      TamvikFunc::StopNcTalk();
      // Once the voice is done, the message ends when the timer exceeds the stored wait or when
      // any of the three keys is used.
      if (TimerMs() > adv.messageWait() || decide || cancel || held) {
        EndTimer();
        adv.setMessageWait(0);
        step.GoTo(4);
      }
      return;
    }
    default:
      TamvikFunc::StopNcTalk();
      TamvikFunc::ClearMessageText();
      FinishSubCommand(task);
      return;
  }
}

// ---- Extras ----

namespace {

// Which extras test A[0] asks for: 1 movie, 3 picture, anything else the sound test.
int ChosenTest(uint16_t a) { return a == 1 || a == 3 ? a : 2; }

void ClearSceneFlags(CTamvikMacro& macro) {
  AdvState& adv = *GetAdvState();
  macro.face_shown = 0;
  macro.shown_face = 0;
  macro.chara_shown = 0;
  macro.shown_chara = 99;
  adv.setBustUpId(0);
  macro.scene_ready = 0;
  macro.backgrounds_shown = 0;
}

void HideScenePicture(CTamvikMacro& macro) {
  CDdrawFunc& ddraw = Ctx().ddraw;
  // The chara, the face, the window face area, the text, the message window and the screen shade
  // are all cleared before the three picture layers are hidden.
  macro.ReleaseChara();
  macro.ReleaseFace();
  TamvikFunc::ClearWindowFaceArea(1);
  TamvikFunc::ClearMessageText();
  TamvikFunc::CloseMessageWindow();
  TamvikFunc::ReleaseNcSpx();
  for (SurfaceId id : {SURFACE_BG, SURFACE_FG, SURFACE_FC}) ddraw.SetVisible(id, 0);
  ddraw.SetVisible(SURFACE_TEXT, 1);
  TamvikFunc::ReleaseScreenShade();
}

}  // namespace

void OM_TestMode(GameTaskRec* task) {
  StepTask<SpecialWork> step(Ctx().game_task, task);
  if (!EnterSubCommand(step, task)) return;
  CTamvikMacro& macro = Macro();
  CDdrawFunc& ddraw = Ctx().ddraw;
  GameSequences& sequences = Game().sequences;
  switch (step.step()) {
    case 0:
      // The screen is captured before it is hidden, so the crossfade runs from the scene to the
      // emptied layers.
      PictureCapture(SURFACE_TEXT);
      HideScenePicture(macro);
      ddraw.ClearSurface(SURFACE_ROOT, 0);
      for (SurfaceId id : {SURFACE_BG, SURFACE_FG, SURFACE_FC}) ddraw.ClearSurface(id, 1);
      TamvikFunc::StartCrossFade(SURFACE_TEXT, kPictureFadeTime);
      step.GoTo(1);
      return;
    case 1:
      if (!IsScreenFadeDone()) return;
      step.GoTo(2);
      return;
    case 2:
      ClearSceneFlags(macro);
      step.GoTo(3);
      return;
    // Steps 3 to 5 each let one frame pass.
    case 3: case 4: case 5:
      step.Next();
      return;
    case 6:
      // The extras sequence gets this task and runs on its own; step 7 only polls whether it still
      // runs.
      sequences.extras.Start(task, ChosenTest(GetMacroA(0)));
      step.GoTo(7);
      return;
    case 7:
      if (sequences.extras.IsRunning()) return;
      step.GoTo(8);
      return;
    case 8:
      step.GoTo(9);
      return;
    case 9:
      PictureCapture(SURFACE_TEXT);
      // The scene's wall is drawn again from the scene code and the stored wall picture.
      TamvikFunc::LoadWallPicture(GetAdvState()->sceneCode(), GetAdvState()->wallPicture());
      ddraw.SetVisible(SURFACE_ROOT, 1);
      for (SurfaceId id : {SURFACE_BG, SURFACE_FG, SURFACE_FC}) ddraw.SetVisible(id, 0);
      ddraw.SetVisible(SURFACE_TEXT, 1);
      TamvikFunc::StartCrossFade(SURFACE_TEXT, kPictureFadeTime);
      // scene_ready stays 0 through the crossfade and returns to 1 in step 11, when the window is
      // shown.
      macro.scene_ready = 0;
      TamvikFunc::ReleaseScreenShade();
      step.GoTo(10);
      return;
    case 10:
      if (!IsScreenFadeDone()) return;
      step.GoTo(11);
      return;
    case 11:
      PictureCapture(SURFACE_TEXT);
      macro.scene_ready = 1;
      ADVShowWindow();
      TamvikFunc::StartCrossFade(SURFACE_TEXT, kCharaFadeTime);
      step.GoTo(12);
      return;
    case 12:
      if (!IsScreenFadeDone()) return;
      step.GoTo(13);
      return;
    default:
      FinishSubCommand(task);
      return;
  }
}

void OM_WallChange(GameTaskRec* task) {
  StepTask<SpecialWork> step(Ctx().game_task, task);
  if (!EnterSubCommand(step, task)) return;
  switch (step.step()) {
    case 0:
      StartFade(0, 256, 59, 0);
      step.GoTo(1);
      return;
    case 1:
    // Steps 1 and 4 share the wait: Next goes from 1 to 2, or from 4 to the finishing default.
    case 4:
      if (Scene().screen_fade_handle != nullptr) return;
      step.Next();
      return;
    case 2: {
      const uint16_t wall = GetMacroA(0);
      // Only walls 0 to 3 are accepted. The number goes into extras_wall before LoadOmakeWall is
      // called; SceneStartLoad resets it to 0 on a fresh start.
      if (wall < 4) {
        Macro().extras_wall = wall;
        Macro().LoadOmakeWall();
      } else {
        DebugPrint("OM_WallChange: wall %d is not one of 0-3; the wall stays\n", wall);
      }
      // The window is redrawn while the screen is fully faded out.
      TamvikFunc::RedrawMessageWindow();
      step.GoTo(3);
      return;
    }
    case 3:
      StartFade(256, 0, 59, 0);
      step.GoTo(4);
      return;
    default:
      FinishSubCommand(task);
      return;
  }
}

namespace {

// Indexed by A[0]-1 through HighCgPictureName.
constexpr std::array<const char*, 8> kHighCgPictures = {
    "TAMVIK3\\CG\\SOUJI\\BG_SOUJI.SPR", "TAMVIK3\\CG\\SWIM\\BG_SWIM.SPR",
    "TAMVIK3\\CG\\COOK\\BG_RYORI.SPR",  "TAMVIK3\\CG\\MAIGO\\BG_MAIGO.SPR",
    "TAMVIK3\\CG\\SLOT\\BG_SLOT.SPR",   "TAMVIK3\\CG\\HANA\\BG_HANA.SPR",
    "TAMVIK3\\CG\\SHOT\\BG_SYATE.SPR",  "TAMVIK3\\CG\\KOIKOI\\BG_KOI.SPR",
};
constexpr int kHighCgFadeMs = 992;

}  // namespace

const char* HighCgPictureName(int n) {
  // Any value outside 1 to 8 gives null, so step 2 leaves the text layer cleared.
  return n >= 1 && n <= 8 ? kHighCgPictures[static_cast<size_t>(n - 1)] : nullptr;
}

void OM_HighCg(GameTaskRec* task) {
  StepTask<SpecialWork> step(Ctx().game_task, task);
  if (!EnterSubCommand(step, task)) return;
  CTamvikMacro& macro = Macro();
  switch (step.step()) {
    case 0:
    // Steps 0 and 7 share the fade out; Next goes to step 1 or step 8.
    case 7:
      StartScreenFade(0, 256, kHighCgFadeMs);
      step.Next();
      return;
    case 1:
      if (!TamvikFunc::IsFadeDone()) return;
      CTamvikIcon::HideMouseCursor();
      step.GoTo(2);
      return;
    case 2: {
      HideScenePicture(macro);
      macro.scene_ready = 0;
      macro.backgrounds_shown = 0;
      macro.chara_shown = 0;
      // Cleared first, so that a missing picture leaves the layer empty.
      Ctx().ddraw.ClearSurface(SURFACE_TEXT, 1);
      const char* name = HighCgPictureName(GetMacroA(0));
      if (name != nullptr && TamvikFunc::LoadSprToSurfaceFirst(name, SURFACE_TEXT, 1) == 0) {
        DebugPrint("OM_HighCg: %s not loaded\n", name);
      }
      step.GoTo(3);
      return;
    }
    case 3:
    case 10:
      StartScreenFade(256, 0, kHighCgFadeMs);
      step.Next();
      return;
    case 4:
    // Steps 4 and 11 let one frame pass before IsFadeDone is polled.
    case 11:
      step.Next();
      return;
    case 5:
      if (!TamvikFunc::IsFadeDone()) return;
      step.GoTo(6);
      return;
    case 6:
      // The picture stays until key 0 is pressed.
      if (IsKeyTriggered(0) == 0) return;
      step.GoTo(7);
      return;
    case 8:
      if (!TamvikFunc::IsFadeDone()) return;
      step.GoTo(9);
      return;
    case 9:
      Ctx().ddraw.ClearSurface(SURFACE_TEXT, 1);
      ADVShowWindow();
      macro.scene_ready = 1;
      step.GoTo(10);
      return;
    case 12:
      if (!TamvikFunc::IsFadeDone()) return;
      CTamvikIcon::ShowMouseCursor();
      step.GoTo(13);
      return;
    default:
      FinishSubCommand(task);
      return;
  }
}

// ---- Line scroll and fade control ----

void DecodeLineScroll(GameTaskRec* task) {
  StepTask<SpecialWork> step(Ctx().game_task, task);
  if (EndedWithOwner(step, task)) return;
  CTamvikMacro& macro = Macro();
  CDdrawFunc& ddraw = Ctx().ddraw;
  SpecialWork& work = step.work();
  // The layer order is read on every frame, since steps 1 and 4 may swap the two layers.
  const bool bg_on_top = ddraw.GetLayerIndex(SURFACE_BG) > ddraw.GetLayerIndex(SURFACE_FG);
  switch (step.step()) {
    case 0:
      macro.continue_flag = 0;
      work.mode = 0;
      step.GoTo(1);
      return;
    case 1: {
      macro.continue_flag = 0;
      const uint16_t bg = GetAdvState()->background1();
      // Only backgrounds 2093 and 2238 scroll; these are the files LoadSceneBgAnime loads for
      // scenes 0x0900 and 0x0902. Any other background leaves mode 0, and the task only waits for
      // its stop.
      if (bg == 2093 || bg == 2238) {
        work.mode = bg == 2093 ? 1 : 2;
        DebugPrint(bg == 2093 ? "Raster & Fade Animation\n" : "Raster Animation\n");
        // FG is captured and BG is put on top, so BG crossfades in over the old picture.
        PictureCapture(SURFACE_FG);
        if (!bg_on_top) ddraw.SwapLayers(SURFACE_BG, SURFACE_FG);
        PictureCrossFade(SURFACE_BG, kPictureFadeTime, &kPictureArea);
      }
      step.GoTo(2);
      return;
    }
    case 2:
      if (work.mode != 0) {
        if (!IsScreenFadeDone()) return;
        AdvRunState& adv = Scene().adv;
        // Nothing plays without the file from LoadSceneBgAnime, but mode stays set, so steps 4 and
        // 5 still fade and release.
        if (adv.bg_file != nullptr) {
          if (adv.bg_anime != nullptr) Scene().tamvik_spr.ReleaseAnm(&adv.bg_anime);
          adv.bg_anime = Scene().tamvik_spr.PlayAnm(adv.bg_file, 0, 0, 0, SURFACE_BG, 1);
        }
      }
      // Decoding resumes while the task sits in step 3 with the animation playing.
      macro.continue_flag = 1;
      step.GoTo(3);
      return;
    case 3:
      if (work.stop == 0) return;
      macro.continue_flag = 0;
      step.GoTo(4);
      return;
    case 4:
      macro.continue_flag = 0;
      // Only mode 1 brings FG back on top with a crossfade; mode 2 keeps BG on top.
      if (work.mode == 1) {
        PictureCapture(SURFACE_BG);
        if (bg_on_top) ddraw.SwapLayers(SURFACE_BG, SURFACE_FG);
        PictureCrossFade(SURFACE_FG, kPictureFadeTime, &kPictureArea);
      }
      step.GoTo(5);
      return;
    case 5:
      macro.continue_flag = 0;
      if (work.mode != 0) {
        if (!IsScreenFadeDone()) return;
        // Both the animation and its file are released, so a later LINESCROLL in the same scene
        // finds no file to play.
        CTamvikMacro::ReleaseSceneBgAnime();
      }
      step.GoTo(6);
      return;
    case 6:
      macro.continue_flag = 0;
      step.GoTo(7);
      return;
    default:
      FinishSubCommand(task);
      return;
  }
}

void DecodeFadeControl(GameTaskRec* task) {
  StepTask<SpecialWork> step(Ctx().game_task, task);
  if (EndedWithOwner(step, task)) return;
  switch (step.step()) {
    // Steps 0, 1 and 4 each let one frame pass.
    case 0: case 1: case 4:
      step.Next();
      return;
    case 2: case 3:
      // After the stop request, step 3 also sees stop at 1 and goes on, so the task finishes three
      // frames later.
      if (step.work().stop == 1) step.Next();
      return;
    default:
      FinishSubCommand(task);
      return;
  }
}

// ---- The decoder ----

namespace {

// Sets the stop request of the named task; false when none runs.
bool RequestStop(const char* name) {
  GameTaskRec* running = FindLive(name);
  if (running == nullptr) return false;
  // Only the line-scroll and fade-control names reach here, and their work blocks have this
  // layout.
  TaskWorkAs<SpecialWork>(running)->stop = 1;
  return true;
}

void StartSpecialTask(GameTaskRec* owner, TaskFunc function, const char* name) {
  // Had no task started, nothing would set the flag again and the interpreter would wait for ever.
  if (CTamvikMacro::SetDecodeTask(owner, function, name) == 0) {
    DebugPrint("SPECIAL: %s could not start; decoding goes on\n", name);
    Macro().continue_flag = 1;
  }
}

}  // namespace

void CTamvikMacro::DecodeSpecial(GameTaskRec* task) {
  // Each case either starts a task, which sets the flag through FinishSubCommand when it ends, or
  // calls go_on itself.
  continue_flag = 0;
  uint16_t word = 0;
  if (!GetOperand(&word)) return;  // a decode error: decoding stays stopped
  auto go_on = [this] { continue_flag = 1; };
  auto start = [&](const char* trace, TaskFunc function, const char* name) {
    if (trace != nullptr) DebugPrint("%s", trace);
    // The owner is the interpreter task, so StopDecoding finds every SPECIAL task below it.
    StartSpecialTask(task, function, name);
  };
  AdvState& adv = *GetAdvState();
  switch (word) {
    case 1: start("FADEOUT\n", &DecodeFadeout, "CTamvikMacro::DecodeFadeout"); break;
    case 2: start("FADEIN\n", &DecodeFadein, "CTamvikMacro::DecodeFadein"); break;
    case 3: start("WHITEOUT\n", &DecodeWhiteout, "CTamvikMacro::DecodeWhiteout"); break;
    case 4: start("WHITEIN\n", &DecodeWhitein, "CTamvikMacro::DecodeWhitein"); break;
    case 6: start("BGTONE\n", &DecodeBgtone, "CTamvikMacro::DecodeBgtone"); break;
    case 7: {
      const uint16_t a = GetMacroA(0);
      DebugPrint("DecodeSEVolume %d\n", a);
      // 0 stays 0, and other values map into 50 to 100: 1 gives 50, 64 gives 75, 127 gives 100.
      Ctx().dsound.SetSEVolume(a == 0 ? 0 : a * 50 / 127 + 50, 0);
      go_on();
      break;
    }
    case 8: start("HSlide\n", &HSlideTask, "CTamvikMacro::HSlideTask"); break;
    case 9: start("HSlide\n", &VSlideTask, "CTamvikMacro::VSlideTask"); break;
    case 10: case 11: case 12: case 13:
      // Words 10 to 13 give map levels 1 to 4.
      DebugPrint("SPECIAL haunted house map level %d\n", word - 9);
      adv.setMapLevelSet(1);
      adv.setMapLevel(static_cast<uint8_t>(word - 9));
      CTamvikMap::LoadMapAnm();
      go_on();
      break;
    case 14: case 15:
      DebugPrint("SPECIAL theatre map level %d\n", word - 12);
      // Words 14 and 15 store special values 1 and 2.
      adv.setSpecialValue(static_cast<uint8_t>(word - 13));
      go_on();
      break;
    case 16: start("OMAKE TEST MODE\n", &OM_TestMode, "CTamvikMacro::OM_TestMode"); break;
    case 17: start("OMAKE WALL CHANGE\n", &OM_WallChange, "CTamvikMacro::OM_WallChange"); break;
    case 18: start("OMAKE HIGH CG\n", &OM_HighCg, "CTamvikMacro::OM_HighCg"); break;
    case 19: start("LINESCROLL\n", &DecodeLineScroll, kLineScrollName); break;
    case 20:
      DebugPrint("LINESCROLL STOP\n");
      // The line-scroll task lets decoding go on when it ends; without one nothing would.
      if (!RequestStop(kLineScrollName)) {
        DebugPrint("SPECIAL 20: no line scroll runs; decoding goes on\n");
        go_on();
      }
      break;
    case 21:
      DebugPrint("FADECONTROL\n");
      StartSpecialTask(task, &DecodeFadeControl, kFadeControlName);
      // Decoding goes on whether or not the task started, so the fade control runs alongside the
      // following commands.
      go_on();
      break;
    case 22:
      DebugPrint("FADECONTROL STOP\n");
      if (!RequestStop(kFadeControlName)) {
        DebugPrint("SPECIAL 22: no fade control runs; decoding goes on\n");
        go_on();
      }
      break;
    case 24: start("NoWaitPrint\n", &NoWaitPrint, "CTamvikMacro::NoWaitPrint"); break;
    case 25: {
      // The range is A[0]+1, so the result lies in 0..A[0]: A[0] = 5 gives 0 to 5, and 65535 gives
      // a range of 65536, which still fits.
      const uint32_t range = static_cast<uint32_t>(GetMacroA(0)) + 1;
      const uint32_t value = (static_cast<uint32_t>(GetRandom()) >> 2) % range;
      SetMacroA(0, static_cast<uint16_t>(value));
      DebugPrint("Randam %d\n", GetMacroA(0));
      go_on();
      break;
    }
    case 90:
      // Word 90 saves A[0..] into the macro variables from kMacroVarWords on, and word 91 restores
      // them.
      for (size_t i = 0; i < kMacroACount; ++i) {
        SetMacroVar(static_cast<int>(kMacroVarWords + i), GetMacroA(static_cast<int>(i)));
      }
      go_on();
      break;
    case 91:
      for (size_t i = 0; i < kMacroACount; ++i) {
        SetMacroA(static_cast<int>(i), GetMacroVar(static_cast<int>(kMacroVarWords + i)));
      }
      go_on();
      break;
    case 96: start("BGFADETONE\n", &DecodeBgFadetone, "CTamvikMacro::DecodeBgFadetone"); break;
    case 97:
    case 98: {
      // A[1] is the high byte and A[0] the low byte: A[1] = 1 and A[0] = 7 give 0x0107.
      const int scene = (GetMacroA(1) << 8) + GetMacroA(0);
      if (word == 97) {
        DebugPrint("SPECIAL ALBUM START\n");
        AlbumModeStart(scene);
      } else {
        DebugPrint("SPECIAL ALBUM END\n");
        AlbumModeEnd(scene);
      }
      go_on();
      break;
    }
    case 99:
      // Any non-zero A[0] sets the lock; a scene start clears it again.
      cancel_lock = GetMacroA(0) != 0 ? 1 : 0;
      DebugPrint(cancel_lock != 0 ? "SPECIAL CancelLock ON\n" : "SPECIAL CancelLock OFF\n");
      go_on();
      break;
    case 5:
      DebugPrint("DecodeFlash is not Installed\n");
      go_on();
      break;
    case 23:
      DebugPrint("ReadBg2095 is not Installed\n");
      go_on();
      break;
    default:
      // The arguments live in A[0..3], so nothing of the script is misread by going on.
      DebugPrint("SPECIAL %u: no such sub-command; decoding goes on\n", word);
      go_on();
      break;
  }
}
