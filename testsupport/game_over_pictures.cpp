#include "testsupport/game_over_pictures.h"

#include "testsupport/temp_tree.h"

namespace testsupport {

std::vector<uint8_t> GameOverPictures::File(SprRgb colour) {
  constexpr int kWidth = 640;
  constexpr int kHeight = 480;
  return PictureFile({{0, 0, 0}, colour},
                     {SprImage(kWidth, kHeight, kSprDepth8, 0,
                               std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 1))});
}

void GameOverPictures::Lay(GameTree& tree, bool telka, bool varno) {
  // Laid by every battle install: the two pictures are made once for the process.
  static const std::vector<uint8_t> telka_file = File(kTelka);
  static const std::vector<uint8_t> varno_file = File(kVarno);
  if (telka) tree.Write(TelkaRel(), telka_file);
  if (varno) tree.Write(VarnoRel(), varno_file);
}

}  // namespace testsupport
