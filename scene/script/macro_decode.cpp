// The decode task and the inline commands: expressions, IF chains, calls, computed jumps, scene
// changes, variable copies and the toy table. Commands that wait start command tasks
// (macro_tasks.cpp).

#include "engine/app/context.h"
#include "engine/core/debug_trace.h"
#include "engine/core/step_task.h"
#include "game/game_context.h"
#include "game/system_data.h"
#include "scene/scene_context.h"
#include "scene/script/macro_tasks.h"
#include "scene/script/tamvik_macro.h"

namespace {

// The DecodeMacro step at which commands are decoded; steps below it belong to the scene start.
// StartDecoding writes it into the new task's work block, so that task skips the scene start.
constexpr uint8_t kDecodeStep = 3;
// Closes both a SHIKI expression and a SWITCH target list.
constexpr uint16_t kEndWord = 0xFFFF;

// Comparator codes: 0 is ==, 5 <=, 6 >=, 7 !=, 8 <, 9 >, all on unsigned words. Any other code
// gives false, so its IF jumps over the block.
bool Compare(uint16_t a, uint16_t comparator, uint16_t b) {
  switch (comparator) {
    case 0: return a == b;
    case 5: return a <= b;
    case 6: return a >= b;
    case 7: return a != b;
    case 8: return a < b;
    case 9: return a > b;
    default: return false;
  }
}

}  // namespace

// Below step 3 the scene start runs each frame, at step 3 one decode pass runs, and above it
// nothing more happens.
void CTamvikMacro::DecodeMacro(GameTaskRec* task) {
  StepTask<TaskWork> step(Ctx().game_task, task);
  CTamvikMacro& macro = Scene().macro;
  if (step.step() < kDecodeStep) {
    macro.SceneStartStep(task);
    return;
  }
  if (step.step() != kDecodeStep) return;  // a scene that could not start
  macro.DecodePass(task);
}

// Returns null when SetTask reports 0. Only on success is continue_flag set to 1, so the first
// pass decodes at once.
GameTaskRec* CTamvikMacro::StartDecoding() {
  auto* work = TaskNewBlock<TaskWork>();
  work->bytes[1] = kDecodeStep;
  CGameTask& list = Ctx().game_task;
  if (list.SetTask(nullptr, &CTamvikMacro::DecodeMacro, kDecodeMacroName, work, nullptr) == 0) {
    return nullptr;
  }
  continue_flag = 1;
  GameTaskRec* found = nullptr;
  for (GameTaskRec* t = list.root(); t != nullptr; t = t->next) {
    if (t->work == work) found = t;
  }
  return found;
}

void CTamvikMacro::DecodePass(GameTaskRec* task) {
  if (step_mode_ != 0 && step_hold_ != 0) return;
  SceneSkipChecks();
  int decoded = 0;
  while (continue_flag == 1) {
    if (SceneSkipBeforeCommand(task)) return;
    // With a limit of 100, the hundred-and-first iteration traces and returns, and the next
    // frame's pass resumes at position_. A limit of 0 stops every pass before its first command.
    if (decoded == inline_limit_) {
      DebugPrint("DecodeMacro: %d commands in one frame at scene %.04x word %u; going on next "
                 "frame\n",
                 decoded, GetAdvState()->sceneCode(), position_);
      return;
    }
    ++decoded;
    // position_ counts 16-bit words, so doubling gives a byte offset: word 0x120 prints as
    // 00000240.
    if (trace_ != 0) DebugPrint("Decode Macro Address:%.08x\t", 2 * position_);
    DecodeOne(task);
    if (step_mode_ != 0) {
      step_hold_ = 1;
      return;
    }
    if (trace_ != 0) return;
  }
}

// Class 0x10 or 0x20 makes the whole word the first token of a SHIKI expression, class 0 selects a
// command by its low byte, and any other class is an error. So 0x0036 is IF, and 0x1005 begins an
// assignment to A[5].
void CTamvikMacro::DecodeOne(GameTaskRec* task) {
  uint16_t word = 0;
  if (!Fetch(&word)) return;
  const uint8_t cls = static_cast<uint8_t>(word >> 8);
  const uint8_t opcode = static_cast<uint8_t>(word & 0xFF);
  if (trace_ != 0) DebugPrint("Decode Macro %.02x %.02x\n", cls, opcode);
  if (cls == 0x10 || cls == 0x20) {
    DecodeShiki(word);
    return;
  }
  if (cls != 0x00) {
    DebugPrint("Data1 Decode Error:%x\n", cls);
    DecodeError("unknown command class", cls);
    return;
  }
  if (opcode > 0x38) {
    DebugPrint("Data2 Decode Error:%x\n", opcode);
    DecodeError("unknown opcode", opcode);
    return;
  }
  DecodeCommand(task, opcode);
}

// Stops at the first read that fails.
void CTamvikMacro::SkipOperands(int count) {
  uint16_t ignored = 0;
  for (int i = 0; i < count && GetOperand(&ignored); ++i) {
  }
}

// Cases that only break read no operands. Cases with SkipOperands consume operands whose effect is
// not carried out here, so the next command still starts at the right word.
void CTamvikMacro::DecodeCommand(GameTaskRec* task, uint8_t opcode) {
  auto log = [this](const char* mnemonic) {
    if (trace_ != 0) DebugPrint("%s\n", mnemonic);
  };
  // A command that waits: the decode loop stops until its task sets the continue flag again.
  auto start = [&](const char* mnemonic, const char* name) {
    if (mnemonic != nullptr) log(mnemonic);
    continue_flag = 0;
    StartCommandTask(task, name);
  };
  uint16_t a = 0;
  uint16_t b = 0;
  switch (opcode) {
    case 0x00: DecodeSwitch(); break;
    case 0x01: log("BEGINCDREAD"); break;
    case 0x02: log("ENDCDREAD"); break;
    case 0x03: start("CLICKWAIT", "CTamvikMacro::DecodeClickwaitToy"); break;
    case 0x04: log("ITEMUNSET"); SkipOperands(1); break;
    case 0x05: DecodeNextScene(); break;
    case 0x06: start("MACROEND", "CTamvikMacro::DecodeMacroend"); break;
    case 0x07:
      log("BGEFFECT Not Installed");
      // Its operands are unknown, so nothing after it can be read.
      DecodeError("BGEFFECT is not installed; decoding stops", opcode);
      break;
    case 0x08: ClearToy(); break;
    case 0x09: start("EYECATCH", "CTamvikMacro::DecodeEyecatch"); break;
    case 0x0A: case 0x0B: break;
    case 0x0C: start("MINIGAME", "CTamvikMacro::DecodeMinigame"); break;
    case 0x0D: log("TEFFECT"); DecodeTeffect(*this); break;
    case 0x0E: start("DISPMAP", "CTamvikMacro::DecodeDispmap"); break;
    case 0x0F: break;
    case 0x10: log("SPANIME"); SkipOperands(2); break;
    case 0x11:
      log("SPECIAL");
      DecodeSpecial(task);  // macro_sub_commands.cpp
      break;
    case 0x12: log("BGTRANS"); SkipOperands(2); break;
    case 0x13: log("CDREAD"); SkipOperands(2); break;
    case 0x14: break;
    case 0x15: Return(); break;
    case 0x16: start("SCROLL", "CTamvikMacro::DecodeScroll"); break;
    case 0x17: start("SELECT", "CTamvikMacro::DecodeSelect"); break;
    case 0x18: break;
    case 0x19: start("MOVIE", "CTamvikMacro::DecodeMovie"); break;
    case 0x1A: start("CHARA", "CTamvikMacro::DecodeChara"); break;
    case 0x1B: SetToy(); break;
    case 0x1C: case 0x1D: break;
    // Pops the if_flag that DecodeIf pushed, so at a block's end the enclosing chain's result is
    // back for any later ELSE.
    case 0x1E: if_flag = MPop(); break;
    case 0x1F: start("FIGHT", "CTamvikMacro::DecodeFight"); break;
    case 0x20: {
      uint16_t target = 0;
      if (Fetch(&target)) Call(target, position_);
      break;
    }
    case 0x21: start("MUSIC", "CTamvikMacro::DecodeMusic"); break;
    case 0x22: start("PRINT", "CTamvikMacro::DecodePrint"); break;
    case 0x23: start("TITLE", "CTamvikMacro::DecodeTitle"); break;
    case 0x24:
      // The town map's route query: the first node on the way from a to b.
      if (GetOperand(&a) && GetOperand(&b)) SetMacroA(0, CTamvikMap::NextHopTmap(a, b));
      break;
    case 0x25: start("BGPRI", "CTamvikMacro::DecodeBgpri"); break;
    case 0x26: start("BGOFF", "CTamvikMacro::DecodeBgoff"); break;
    case 0x27: DecodeCopyA(); break;
    case 0x28: start("BGON", "CTamvikMacro::DecodeBgon"); break;
    case 0x29: DecodeElseIf(); break;
    case 0x2A: start(nullptr, "CTamvikMacro::DecodeWall"); break;
    case 0x2B: start("FACE", "CTamvikMacro::DecodeFace"); break;
    case 0x2C: {
      uint16_t target = 0;
      if (Fetch(&target)) Jump(target);
      break;
    }
    case 0x2D: start("ITEM", "CTamvikMacro::DecodeItem"); break;
    case 0x2E: start("LIPS", "CTamvikMacro::DecodeLips"); break;
    case 0x2F: start("MOVE", "CTamvikMacro::DecodeMove"); break;
    case 0x30: break;
    case 0x31: start("WAIT", "CTamvikMacro::DecodeWait"); break;
    case 0x32: log("PCM"); PlayPcmFile(*this); break;
    case 0x33: start("BG", "CTamvikMacro::DecodeBg"); break;
    case 0x34:
      log("ED Not Installed");
      DecodeError("ED is not installed; decoding stops", opcode);
      break;
    case 0x35: start(nullptr, "CTamvikMacro::DecodeGo"); break;
    case 0x36: DecodeIf(); break;
    case 0x37: break;
    case 0x38: log("SE"); PlaySeFile(*this); break;
    default: break;
  }
}

// Tokens: 0x10xx names A[xx], 0x20xx names P[xx] (index kMacroACount + xx), 0x40xx sets the
// operator, and 0x80xx takes the next word as a literal. The first variable is the target and the
// next operand seeds acc. Each later operand is folded in with the current operator, left to right
// with no precedence. Other high bytes are passed over, and a failed fetch returns with nothing
// stored.
void CTamvikMacro::DecodeShiki(uint16_t first) {
  int n = 0;
  int target = 0;
  uint16_t acc = 0;
  uint16_t rhs = 0;
  int op = 0;
  uint16_t word = first;
  while (word != kEndWord) {
    const uint16_t low = word & 0xFF;
    switch (word & 0xFF00) {
      case 0x1000:
      case 0x2000: {
        const int index = (word & 0xFF00) == 0x1000 ? low : static_cast<int>(kMacroACount) + low;
        if (n == 0) {
          target = index;
          n = 1;
        } else if (n == 1) {
          acc = GetMacroVar(index);
          n = 2;
        } else {
          rhs = GetMacroVar(index);
          n = 3;
        }
        break;
      }
      case 0x4000: op = low; break;
      case 0x8000:
        if (n == 1) {
          if (!Fetch(&acc)) return;
          n = 2;
        } else if (n == 2) {
          if (!Fetch(&rhs)) return;
          n = 3;
        }
        break;
      default: break;
    }
    // Trace: 0x1005 0x1002 0x4001 0x8000 0x000A 0xFFFF gives target 5, acc = A[2] and op 1, then
    // rhs 10 makes acc = A[2] + 10, which is stored in A[5].
    if (n == 3) {
      // Results wrap at 16 bits, so 3 - 5 gives 65534. A zero divisor or an unknown operator
      // leaves acc unchanged.
      switch (op) {
        case 1: acc = static_cast<uint16_t>(acc + rhs); break;
        case 2: acc = static_cast<uint16_t>(acc - rhs); break;
        case 3: if (rhs != 0) acc = static_cast<uint16_t>(acc / rhs); break;
        // In unsigned arithmetic: the words promote to int, whose product may overflow.
        case 4: acc = static_cast<uint16_t>(uint32_t{acc} * rhs); break;
        default: break;
      }
      n = 2;
    }
    if (!Fetch(&word)) return;
  }
  SetMacroVar(target, acc);
  if (trace_ != 0) {
    if (target < static_cast<int>(kMacroACount)) {
      DebugPrint("DecodeShiki A[%.03d] = %d\n", target, acc);
    } else {
      DebugPrint("DecodeShiki P[%.03d] = %d\n", target - static_cast<int>(kMacroACount), acc);
    }
  }
}

// IF layout: skip target, operand a, comparator word, operand b, then the block's opening word.
// if_flag is pushed before Branch overwrites it. A failed read returns after the push, with
// if_flag unchanged.
void CTamvikMacro::DecodeIf() {
  MPush(if_flag);
  uint16_t skip = 0;
  uint16_t a = 0;
  uint16_t comparator = 0;
  uint16_t b = 0;
  if (!Fetch(&skip) || !GetOperand(&a) || !Fetch(&comparator) || !GetOperand(&b)) return;
  Branch("DecodeIf", skip, a, comparator, b);
}

// When the previous test held (if_flag 1), the rest of the chain is jumped over. Otherwise the
// next word decides: 0x0036 starts an ELSE IF, whose test is read and branched as an IF's but with
// no push. Any other word is a plain ELSE, whose block runs with if_flag still 0.
void CTamvikMacro::DecodeElseIf() {
  uint16_t skip = 0;
  if (!Fetch(&skip)) return;
  if (if_flag == 1) {
    if (trace_ != 0) DebugPrint("Skipped ELSE\n");
    Jump(skip);
    return;
  }
  uint16_t word = 0;
  if (!Fetch(&word)) return;
  if (word != 0x0036) return;  // a plain ELSE: that word was its opening word
  uint16_t a = 0;
  uint16_t comparator = 0;
  uint16_t b = 0;
  if (!GetOperand(&a) || !Fetch(&comparator) || !GetOperand(&b)) return;
  Branch("DecodeElseIf", skip, a, comparator, b);
}

void CTamvikMacro::Branch(const char* what, uint16_t skip, uint16_t a, uint16_t comparator,
                          uint16_t b) {
  // Only the low byte selects the test, so 0x0107 compares as 7 (!=).
  comparator &= 0xFF;
  const bool yes = Compare(a, comparator, b);
  if (trace_ != 0) DebugPrint("%s %d %d %d = %s\n", what, a, b, comparator, yes ? "TRUE" : "FALSE");
  if (yes) {
    // The condition holds: the block's opening word is passed over and its commands run.
    if_flag = 1;
    uint16_t opening = 0;
    Fetch(&opening);
  } else {
    if_flag = 0;
    Jump(skip);
  }
}

// Layout: sub word (0x2C jumps, 0x20 calls), index operand k, target words, 0xFFFF. Any other sub
// word ends the command after reading just that word.
void CTamvikMacro::DecodeSwitch() {
  uint16_t sub = 0;
  if (!Fetch(&sub)) return;
  if (sub != 0x2C && sub != 0x20) return;
  uint16_t k = 0;
  if (!GetOperand(&k)) return;
  // The whole list up to its end word, so that a list running off the script is an error.
  const uint32_t list_at = position_;
  uint16_t word = 0;
  do {
    if (!Fetch(&word)) return;
  } while (word != kEndWord);
  // Targets at words 100-102 with 0xFFFF at 103 leave position_ at 104, so count = 104 - 1 - 100 =
  // 3. Then k = 2 picks script_[102], and k = 3 goes on after the list.
  const uint32_t count = position_ - 1 - list_at;
  if (k >= count) {
    DebugPrint("DecodeSwitch: index %u past a list of %u at word %u; going on after it\n", k,
               count, list_at);
    return;
  }
  const uint16_t target = script_[list_at + k];
  if (sub == 0x2C) {
    Jump(target);
  } else {
    Call(target, position_);
  }
}

void CTamvikMacro::DecodeNextScene() {
  uint16_t v = 0;
  if (!GetOperand(&v)) return;
  // The hundreds go to the high byte and the remainder to the low byte: 1203 gives (12 << 8) | 3 =
  // 0x0C03.
  const uint16_t scene = static_cast<uint16_t>((v / 100) << 8 | (v % 100));
  GetAdvState()->setSceneCode(scene);
  if (MacroLoad(scene) != 0) {
    // Decoding goes on at word 0 of the new script in this same pass.
    RestoreLayers();
  } else {
    LoadFailed("the scene change could not load its scene");
  }
}

void CTamvikMacro::DecodeCopyA() {
  uint16_t s = 0;
  uint16_t d = 0;
  if (!GetOperand(&s) || !GetOperand(&d)) return;
  if (s >= kMacroVarSpace || d >= kMacroVarSpace) {
    DebugPrint("DecodeCopyA: variable %u or %u past the %u variables; nothing copied\n", s, d,
               static_cast<unsigned>(kMacroVarSpace));
    return;
  }
  const uint16_t value = GetMacroVar(s);
  if (trace_ != 0) {
    DebugPrint("A[%.03d](%d) <- A[%.03d](%d)\n", d, GetMacroVar(d), s, value);
  }
  SetMacroVar(d, value);
}

// Index 0 clears every toy instead of setting one, so toy 0 is never set on its own. Kind 0-7
// picks an icon from kIcons; kind 8 or more keeps the toy's previous icon.
void CTamvikMacro::SetToy() {
  uint16_t i = 0;
  uint16_t target = 0;
  uint16_t kind = 0;
  // All three words are read whatever i is, so the next command starts where it should.
  if (!GetOperand(&i) || !Fetch(&target) || !GetOperand(&kind)) return;
  if (i == 0) {
    toys.fill(MacroToy{});
    return;
  }
  if (i >= kToyCount) {
    DebugPrint("SetToy: toy %u past the %d toys; ignored\n", i, kToyCount);
    return;
  }
  static constexpr uint16_t kIcons[8] = {0, 3, 6, 9, 15, 21, 18, 12};
  // Any word is kept: CLICKWAIT checks the target when a click takes it.
  toys[i].target = target;
  if (kind < 8) toys[i].icon = kIcons[kind];
}

void CTamvikMacro::ClearToy() {
  uint16_t i = 0;
  if (!GetOperand(&i)) return;
  if (i == 0) {
    toys.fill(MacroToy{});
  } else if (i >= kToyCount) {
    DebugPrint("ClearToy: toy %u past the %d toys; ignored\n", i, kToyCount);
  } else {
    toys[i] = MacroToy{};
  }
}
