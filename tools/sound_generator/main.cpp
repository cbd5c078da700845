// sound_generator OUTPUT_FOLDER: writes every sound of the game there as a WAV file. The
// build runs it (tools/sound_generator/CMakeLists.txt); the output depends on nothing but
// this program's source, so it is never committed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "generated_sound.h"
#include "wav_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (const sound_generator::SoundRecipe& recipe : sound_generator::sound_recipes()) {
    const std::string path = folder + "/" + std::string(recipe.file_name);
    if (!sound_generator::write_wav(path, recipe.make())) {
      std::fprintf(stderr, "sound_generator: %s: cannot write: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
