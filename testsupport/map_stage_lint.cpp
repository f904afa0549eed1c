/*
 * Checks a map's small stage against every unit its events name, and reports each mismatch as a
 * line of text. NameList gathers names from the rows as data: conditions run through a fake
 * evaluator that records its calls, step-sequence ops, and the arguments of scene handlers.
 * EntriesOf dresses only the stage's units to get the placement entries. Lint checks row names and
 * run-time namings against those entries and the stage's unplaced list. Each distinct fault
 * appears once, in the order found; the make and show checks apply only to runs from the set-up.
 */
#include "testsupport/map_stage_lint.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "battle/slg_stage_table.h"
#include "battle_events/core/cond_eval.h"
#include "battle_events/maps/kit/event_rows.h"
#include "battle_events/maps/kit/event_seq.h"
#include "testsupport/battle_install.h"
#include "testsupport/cond_fake.h"

namespace testsupport {
namespace {

using How = StageUnitKey::How;

// Appends to the caller's vector by reference, so it must not outlive that vector.
class NameList {
 public:
  explicit NameList(std::vector<StageUnitName>& out) : out_(out) {}

  void Add(How how, int32_t a, int32_t b, const std::string& where) {
    // A negative argument drops the whole name. Example: NP(IMR()) gets -1 from IMR, so NP's x[0]
    // is -1.
    if (a < 0 || b < 0) return;
    out_.push_back({{how, a, b}, where});
  }
  // Every query function answers -1, so that a name computed from another (NP(IMR())) is passed
  // over.
  void Condition(const char* text, const std::string& where) {
    if (text == nullptr || text[0] == '\0') return;
    // The fake records every query call the evaluator makes. The condition's result is ignored;
    // only the recorded arguments matter.
    CondFake fake;
    for (int32_t id = 0; id < kCondFunctionCount; ++id) {
      fake.SetAnswer(static_cast<CondFunctionId>(id), -1);
    }
    CondEvalChecked(text, fake.functions());
    for (const CondCall& c : fake.calls()) {
      const auto& x = c.args;
      switch (c.function) {
        case kCondNP:
        case kCondPP:
        case kCondPFP:
        case kCondKP:
        case kCondCP:
        case kCondHP:
        case kCondLP:
          // The player-character queries name group 0, character x[0].
          Add(How::kGroupCharacter, 0, x[0], where);
          break;
        case kCondNU:
          Add(How::kKind, x[0], 0, where);
          break;
        case kCondNG:
          Add(How::kGroup, x[0], 0, where);
          break;
        case kCondUAJ:
          // UAJ names two group-and-kind pairs, from arguments 0-1 and 2-3.
          Add(How::kGroupKind, x[0], x[1], where);
          Add(How::kGroupKind, x[2], x[3], where);
          break;
        case kCondPGU:
        case kCondFGU:
        case kCondKGU:
        case kCondXGU:
        case kCondYGU:
        case kCondHGU:
          Add(How::kGroupKind, x[0], x[1], where);
          break;
        default:
          break;
      }
    }
  }
  void Step(const EventSeq::Step& s, const std::string& where) {
    namespace D = EventSeq::detail;
    if (s.call == &D::CallFocusUnit || s.call == &D::CallWalkUnit) {
      Add(How::kGroupCharacter, s.i[0], s.i[1], where);
    } else if (s.call == &D::CallMessageIfPresent) {
      Add(How::kGroupCharacter, 0, s.i[0], where);
    } else if (s.call == &D::CallWalkKindNo) {
      // The number sits in i[1]'s high byte: i[1] = 768 gives number 3.
      Add(How::kKindNumber, s.i[0], s.i[1] / 256, where);
    }
  }
  void Program(std::span<const EventSeq::Op> ops, const std::string& row) {
    namespace D = EventSeq::detail;
    for (size_t n = 0; n < ops.size(); ++n) {
      const EventSeq::Op& op = ops[n];
      // Example: "row 5 (id 2100) op 3".
      const std::string where = row + " op " + std::to_string(n);
      const auto& i = op.first.i;
      switch (op.kind) {
        case EventSeq::OpKind::kDo:
          if (op.run == &D::RunDeployKind || op.run == &D::RunUndeployKind) {
            Add(How::kKind, i[0], 0, where);
          } else if (op.run == &D::RunDeployKindNo) {
            Add(How::kKindCharacter, i[0], i[1], where);
          } else if (op.run == &D::RunRemoveKindNo) {
            Add(How::kKindNumber, i[0], i[1] / 256, where);
          } else if (op.run == &D::RunRemoveChara) {
            Add(How::kGroupCharacter, i[0], i[1], where);
          }
          break;
        case EventSeq::OpKind::kStep:
          Step(op.first, where);
          break;
        case EventSeq::OpKind::kPair:
          Step(op.first, where);
          Step(op.second, where);
          break;
        case EventSeq::OpKind::kHold:
          for (int16_t kind : op.kinds) {
            // Zero entries in a hold's kinds are not names.
            if (kind != 0) Add(How::kKind, kind, 0, where);
          }
          Condition(op.condition, where);
          break;
        case EventSeq::OpKind::kIf:
          Condition(op.condition, where);
          break;
        default:
          break;
      }
    }
  }

 private:
  // Where names are appended; owned by the caller.
  std::vector<StageUnitName>& out_;
};

// ---- The stage ----

struct Entry {
  // Index of the placement entry, 0 to num_unit - 1.
  int index = 0;
  int kind = 0;
  bool object = false;  // an event object (not a fighting unit)
  int side = 0;
  int character = 0;
  int number = 0;

  std::string Text() const {
    return "entry " + std::to_string(index) + " (kind " + std::to_string(kind) + " number " +
           std::to_string(number) + ", group " + std::to_string(side) + " character " +
           std::to_string(character) + ")";
  }
};

// Group-based keys match only fighting units, never event objects. Kind-based keys match both.
bool Matches(const Entry& e, const StageUnitKey& k) {
  switch (k.how) {
    case How::kKind: return e.kind == k.a;
    case How::kKindNumber: return e.kind == k.a && e.number == k.b;
    case How::kGroupCharacter: return !e.object && e.side == k.a && e.character == k.b;
    case How::kKindCharacter: return e.kind == k.a && e.character == k.b;
    case How::kGroupKind: return !e.object && e.side == k.a && e.kind == k.b;
    case How::kGroup: return !e.object && e.side == k.a;
  }
  // Reached only for a How outside the enumerated cases.
  return false;
}

std::vector<Entry> EntriesOf(const MapStage& stage) {
  BattleInstall install;
  // Only the units are dressed; that is enough to read classes and placements.
  DressMapStageUnits(stage, install);
  const StageWriter& s = install.stage;
  std::vector<Entry> entries;
  // One Entry per placement, in placement order. units must hold at least header.num_unit entries.
  for (int n = 0; n < s.header.num_unit; ++n) {
    const StageUnitEntry& e = s.units[static_cast<size_t>(n)];
    const auto& cls = s.classes[e.class_index];
    // An entry is an event object when its class's category is the event-object category.
    entries.push_back({n, cls.kind, cls.category == kSlgEventObjCategory, e.side, e.character,
                       e.placement_number});
  }
  return entries;
}

// Run-time namings use only these four keys; the group and group-kind forms come only from
// conditions. Any other key gives a default key.
StageUnitKey KeyOf(const UnitNaming& n) {
  switch (n.key) {
    case SlgUnitKey::kKind: return {How::kKind, n.a, 0};
    case SlgUnitKey::kKindNumber: return {How::kKindNumber, n.a, n.b};
    case SlgUnitKey::kGroupCharacter: return {How::kGroupCharacter, n.a, n.b};
    case SlgUnitKey::kKindCharacter: return {How::kKindCharacter, n.a, n.b};
  }
  return {};
}

std::string RowText(int row, uint16_t id) {
  return "row " + std::to_string(row) + " (id " + std::to_string(id) + ")";
}

std::string WhereOf(const UnitNaming& n) {
  // A negative row means the naming happened outside any event, so the frame is reported instead.
  if (n.row < 0) return "frame " + std::to_string(n.frame) + " (no event running)";
  return RowText(n.row, n.id);
}

// Many namings of one missing unit produce identical text; that text is kept once, in first-seen
// order.
void AddOnce(std::vector<std::string>& faults, std::string fault) {
  if (std::find(faults.begin(), faults.end(), fault) == faults.end()) {
    faults.push_back(std::move(fault));
  }
}

}  // namespace

// Returns nothing when there is no table.
std::vector<StageUnitName> RowUnitNames(const MapSetup& setup) {
  std::vector<StageUnitName> names;
  if (setup.table == nullptr) return names;
  NameList list(names);
  // The table ends at the first row with no handler.
  for (int n = 0; setup.table[n].handler != nullptr; ++n) {
    const SlgEventEntry& row = setup.table[n];
    const std::string where = RowText(n, row.id);
    // Conditions are read even for rows without an argument.
    list.Condition(row.a, where + " condition A");
    list.Condition(row.b, where + " condition B");
    list.Condition(row.c, where + " condition C");
    if (row.arg == nullptr) continue;
    // The handler's address decides which argument type the row's arg is cast to.
    if (row.handler == &SeqRow) {
      list.Program(static_cast<const SeqArgs*>(row.arg)->ops, where);
    } else if (row.handler == &UnitDownRow) {
      list.Add(How::kGroupCharacter, 0, static_cast<const UnitDownArgs*>(row.arg)->character,
               where + " scene");
    } else if (row.handler == &CharTalkRow) {
      list.Add(How::kGroupCharacter, 0, static_cast<const CharTalkArgs*>(row.arg)->character,
               where + " scene");
    } else if (row.handler == &FavouriteRow) {
      list.Add(How::kGroupCharacter, 0, 0, where + " scene");  // the camera goes to the hero
    }
  }
  return names;
}

namespace {

std::vector<std::string> Lint(const MapStage& stage, const std::vector<StageUnitName>& names,
                              const std::vector<UnitNaming>& namings, bool from_setup) {
  const std::vector<Entry> entries = EntriesOf(stage);
  const std::string map = "map " + std::to_string(stage.map) + ": ";
  // Whether any placement entry matches the key.
  auto held = [&](const StageUnitKey& k) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& e) { return Matches(e, k); });
  };
  auto unplaced = [&](const StageUnitKey& k) {
    // Whether the stage lists this key as one its story does not place.
    return std::find(stage.unplaced.begin(), stage.unplaced.end(), k) != stage.unplaced.end();
  };
  auto entry_text = [&](int n) {
    // An entry index outside the stage is printed as a bare number.
    return n >= 0 && n < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(n)].Text()
                                                         : "entry " + std::to_string(n);
  };
  std::vector<std::string> faults;
  // A name is a fault only when the stage neither holds it nor lists it as unplaced.
  auto lacks = [&](const StageUnitKey& k, const std::string& where) {
    if (!held(k) && !unplaced(k)) {
      AddOnce(faults, map + where + " names " + k.Text() + ", which the stage lacks");
    }
  };
  for (const StageUnitName& n : names) lacks(n.unit, n.where);
  std::vector<int> made;  // the entries the events made into units so far
  for (const UnitNaming& n : namings) {
    // Namings from battles on other maps are ignored, for example in a chain of stages.
    if (n.battle_map != stage.stage) continue;
    const std::string where = WhereOf(n);
    switch (n.use) {
      case SlgUnitUse::kNamed:
        lacks(KeyOf(n), where);
        break;
      case SlgUnitUse::kMade:
        // The make named its unit first (a kNamed of the same key).
        if (from_setup && n.already) {
          AddOnce(faults, map + where + " makes " + entry_text(n.entry) +
                              " while its unit is on the map: the stage makes it at the start");
        }
        // Recorded even when from_setup is false, so that later shows of this entry are exempt.
        made.push_back(n.entry);
        break;
      case SlgUnitUse::kShown:
        // A unit the events made shows as its entry has it (a script that wants it hidden
        // until a reveal marks it); one on the map from the start must start hidden.
        if (from_setup && n.already &&
            std::find(made.begin(), made.end(), n.entry) == made.end()) {
          AddOnce(faults, map + where + " shows " + entry_text(n.entry) +
                              ", which is shown already: the stage makes it shown");
        }
        break;
    }
  }
  // One fault for each entry and unplaced key it matches.
  for (const Entry& e : entries) {
    for (const StageUnitKey& k : stage.unplaced) {
      if (Matches(e, k)) {
        AddOnce(faults, map + "the stage holds " + e.Text() + ", though the story places no " +
                            k.Text());
      }
    }
  }
  return faults;
}

}  // namespace

std::vector<std::string> LintMapStage(const MapStage& stage,
                                      const std::vector<StageUnitName>& names,
                                      const std::vector<UnitNaming>& namings) {
  // From the set-up: row names are checked, along with the make and show faults.
  return Lint(stage, names, namings, true);
}

std::vector<std::string> LintStageNames(const MapStage& stage,
                                        const std::vector<UnitNaming>& namings) {
  // No row names, and the make and show faults are off, so only whether the namings find units is
  // checked.
  return Lint(stage, {}, namings, false);
}

}  // namespace testsupport
