/*
 * Provides tagged and untagged audio files by name, mostly by running real encoders on a short
 * generated tone. encodedFile() looks the name up in a table, and the entry decides whether the
 * file is built in code, made by a program or taken from the data folder. Files that are made go
 * through makeInPlace(), which keeps them for later calls and runs and puts them in place only
 * when complete. The tone is itself such a file, made when an encoder first needs it.
 */
#include "encodedfiles.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "chunkfiles.h"

namespace {

// One of three kinds: build set means made in code, a command means made by that program, and
// neither means a file already in the data folder. encodedFile() checks in that order.
struct Recipe {
  const char* name;
  // The encoder's arguments; "IN" and "OUT" stand for the tone and the file made.
  std::vector<std::string> command;
  // A file no encoder of Debian writes, built in code from the format's layout.
  Bytes (*build)() = nullptr;
};

// WAV, AIFF and DSF files holding an ID3v2 tag in a chunk, and their untagged kin.
Bytes toneWithId3Chunk() {
  // The tag chunk comes behind the sound. The tag has no picture frame, as its bytes are no image
  // and decoders would complain.
  return chunkForm(false, "WAVE",
                   {wavFormatChunk(44100), formChunk(false, "data", pcmFrames(44100, false)),
                    formChunk(false, "id3 ", id3v23Tag(1024, "Title", false))});
}

// The tag starts at 32860, behind four blocks per channel, so the file has 33884 bytes.
Bytes toneDsf() { return dsfFile(4, id3v23Tag(1024, "Title", false)); }

// The name is both the lookup key and the file name, so it must be unique. Its extension is what
// encodedFileNames() filters by, and where no "-f" is given ffmpeg chooses the container from it.
// "-nostdin" keeps ffmpeg from reading the test's input.
const Recipe recipes[] = {
    {"lame-cbr.mp3", {"lame", "--quiet", "--cbr", "-b", "128", "IN", "OUT"}},
    {"lame-vbr.mp3", {"lame", "--quiet", "-V", "5", "IN", "OUT"}},
    {"lame-mpeg2.mp3", {"lame", "--quiet", "--cbr", "-b", "32", "--resample", "16", "-m", "m", "IN", "OUT"}},
    {"lame-id3v1.mp3",
     {"lame", "--quiet", "-b", "64", "--id3v1-only", "--tt", "Title", "--ta", "Artist", "--tl", "Album", "--ty",
      "2024", "--tn", "3", "IN", "OUT"}},
    {"lame-id3v2.mp3",
     {"lame", "--quiet", "-V", "4", "--id3v2-only", "--tt", "Title", "--ta", "Artist", "--tl", "Album", "--ty",
      "2024", "--tn", "3/12", "--tg", "Rock", "--tc", "Comment", "IN", "OUT"}},
    {"ffmpeg-id3v23.mp3",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "libmp3lame", "-b:a", "96k", "-id3v2_version", "3", "-metadata",
      "title=Title", "-metadata", "artist=Artist", "-metadata", "album=Album", "-metadata", "track=3", "OUT"}},
    {"ffmpeg-id3v24.mp3",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "libmp3lame", "-b:a", "96k", "-id3v2_version", "4", "-metadata",
      "title=Title", "-metadata", "artist=Artist", "-metadata", "date=2024", "-metadata", "genre=Rock", "OUT"}},
    {"oggenc.ogg",
     {"oggenc", "-Q", "-q", "0", "-t", "Title", "-a", "Artist", "-l", "Album", "-N", "3", "-d", "2024", "-G", "Rock",
      "-c", "COMMENT=Comment", "-o", "OUT", "IN"}},
    {"oggenc-untagged.ogg", {"oggenc", "-Q", "-q", "0", "-o", "OUT", "IN"}},
    {"ffmpeg-aac.m4a",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "aac", "-b:a", "64k", "-metadata", "title=Title", "-metadata",
      "artist=Artist", "-metadata", "album=Album", "-metadata", "track=3/12", "-metadata", "date=2024", "-metadata",
      "genre=Rock", "-metadata", "comment=Comment", "OUT"}},
    {"ffmpeg-alac-faststart.m4a",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "alac", "-movflags", "+faststart", "-metadata", "title=Title", "OUT"}},
    {"ffmpeg-aac-fragmented.m4a",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "aac", "-b:a", "64k", "-movflags", "frag_keyframe+empty_moov",
      "-metadata", "title=Title", "OUT"}},
    {"ffmpeg.ogg",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "libvorbis", "-q:a", "0", "-metadata", "title=Title", "-metadata",
      "artist=Artist", "OUT"}},
    {"ffmpeg-wmav2.wma",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "wmav2", "-b:a", "64k", "-metadata", "title=Title", "-metadata",
      "artist=Artist", "-metadata", "album=Album", "-metadata", "genre=Rock", "-metadata", "track=3", "OUT"}},
    {"ffmpeg-wmav1.wma", {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "wmav1", "-b:a", "64k", "OUT"}},
    {"flac.flac", {"flac", "-s", "-T", "TITLE=Title", "-T", "ARTIST=Artist", "-T", "TRACKNUMBER=3/12", "-o", "OUT", "IN"}},
    {"flac-no-padding.flac", {"flac", "-s", "--no-padding", "-T", "TITLE=Title", "-o", "OUT", "IN"}},
    {"ffmpeg.flac", {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "flac", "-metadata", "title=Title", "OUT"}},
    {"opusenc.opus", {"opusenc", "--quiet", "--title", "Title", "--artist", "Artist", "--comment", "TRACKNUMBER=3", "IN", "OUT"}},
    {"ffmpeg.opus", {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "libopus", "-metadata", "title=Title", "OUT"}},
    {"ffmpeg-info.wav",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "pcm_s16le", "-metadata", "title=Title", "-metadata",
      "artist=Artist", "-metadata", "album=Album", "-metadata", "track=3", "-metadata", "date=2024", "-metadata",
      "genre=Rock", "-metadata", "comment=Comment", "-f", "wav", "OUT"}},
    {"ffmpeg-id3.aiff",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "pcm_s16be", "-write_id3v2", "1", "-id3v2_version", "3",
      "-metadata", "title=Title", "-metadata", "artist=Artist", "-metadata", "album=Album", "-metadata", "track=3/12",
      "-f", "aiff", "OUT"}},
    {"ffmpeg.aifc",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "pcm_f32be", "-metadata", "title=Title", "-f", "aiff", "OUT"}},
    {"tone-id3.wav", {}, toneWithId3Chunk},
    {"tone.dsf", {}, toneDsf},
    {"tone-untagged.dsf", {}, [] { return dsfFile(4, {}); }},
    // WavPack, Musepack, Speex and TrueAudio.
    {"ffmpeg.wv",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "wavpack", "-metadata", "title=Title", "-metadata",
      "artist=Artist", "-metadata", "album=Album", "-metadata", "track=3/12", "-metadata", "genre=Rock", "OUT"}},
    {"mpcenc.mpc",
     {"mpcenc", "--silent", "--quality", "3", "--tag", "Title=Title", "--artist", "Artist", "--album", "Album", "--tag",
      "Track=3/12", "IN", "OUT"}},
    {"speexenc.spx",
     {"speexenc", "--title", "Title", "--author", "Artist", "--comment", "TRACKNUMBER=3", "IN", "OUT"}},
    {"ffmpeg.tta",
     {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "tta", "-metadata", "title=Title", "-metadata",
      "artist=Artist", "-metadata", "album=Album", "OUT"}},
    // Bit-exact, ffmpeg leaves out its encoder name and so writes no APE tag at all.
    {"ffmpeg-untagged.tta", {"ffmpeg", "-nostdin", "-v", "error", "-i", "IN", "-c:a", "tta", "-fflags", "+bitexact", "OUT"}},
    // No encoder: kept in tests/data (its README says how they were made).
    {"tone.ape", {}},
    {"tone-tagged.ape", {}},
};

// Files that are made go into the first folder. The second is only read from here.
const std::string filesFolder = VELMORA_TEST_FILES;
const std::string dataFolder = VELMORA_TEST_DATA;

// Makes the file under a name of this process, then renames it into place, so that tests running
// side by side never see half a file.
bool makeInPlace(const std::string& path, const std::function<bool(const std::string&)>& make) {
  // An existing file is taken as it is, so a changed recipe has no effect until the old file is
  // deleted.
  if (std::filesystem::exists(path)) return true;
  std::filesystem::create_directories(filesFolder);
  const std::filesystem::path target(path);
  // In the target's folder, so that the rename stays within one file system. The process number
  // keeps parallel tests apart, and the target's name comes last so that encoders still see the
  // right extension.
  const std::string scratch =
      (target.parent_path() / (".part-" + std::to_string(::getpid()) + "-" + target.filename().string())).string();
  if (!make(scratch)) {
    // A failed encoder may have left part of a file. Removing one that does not exist is no error.
    std::filesystem::remove(scratch);
    return false;
  }
  // Replaces a file that another process has put there in the meantime, so when two make the same
  // file the later one stays.
  std::filesystem::rename(scratch, path);
  return true;
}

// One second at 44100 Hz: 44 header bytes and 176400 of sound. The path is returned without
// looking at the result, as this maker always reports success and trouble with the file system
// throws.
std::string tone() {
  const std::string path = filesFolder + "/tone.wav";
  makeInPlace(path, [](const std::string& scratch) {
    writeBytes(scratch, sineWav(1, 44100));
    return true;
  });
  return path;
}

}  // namespace

// Despite the name the pitch is not constant but rises, and the right channel has half the level
// of the left. The same arguments give the same bytes.
Bytes sineWav(int seconds, int rate) {
  const int frames = seconds * rate;
  Bytes wav = toBytes("RIFF");
  // The 44 header bytes less the eight of "RIFF" and this size leave 36. One second at 44100 Hz
  // stores 176436.
  appendLittleEndian(wav, 36 + frames * 4, 4);
  appendText(wav, "WAVEfmt ");
  appendLittleEndian(wav, 16, 4);
  appendLittleEndian(wav, 1, 2);
  appendLittleEndian(wav, 2, 2);
  appendLittleEndian(wav, rate, 4);
  appendLittleEndian(wav, rate * 4, 4);
  appendLittleEndian(wav, 4, 2);
  appendLittleEndian(wav, 16, 2);
  appendText(wav, "data");
  appendLittleEndian(wav, frames * 4, 4);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The phase grows with t squared, so the pitch is its derivative, 220 + 800 t: from 220 Hz at
    // the start to 1020 Hz after one second. The peak of 12000 stays well within 16 bits.
    const auto sample = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * (220 + 400 * t) * t));
    appendLittleEndian(wav, static_cast<std::uint16_t>(sample), 2);
    appendLittleEndian(wav, static_cast<std::uint16_t>(sample / 2), 2);
  }
  return wav;
}

// Returns the path of the file, made if need be. An empty string means that the encoder is not
// installed or failed, so callers must check for it before opening. An unknown name throws, which
// tells a misspelt name from a missing program.
std::string encodedFile(const std::string& name) {
  for (const Recipe& recipe : recipes) {
    if (recipe.name != name) continue;
    if (recipe.build) {
      const std::string path = filesFolder + "/" + name;
      makeInPlace(path, [&recipe](const std::string& scratch) {
        writeBytes(scratch, recipe.build());
        return true;
      });
      return path;
    }
    // Must come before the next line, as front() needs a command that is not empty. Whether the
    // stored file exists is not checked here.
    if (recipe.command.empty()) return dataFolder + "/" + name;
    // Checked even when the file was made earlier, so without the program an existing file is not
    // used either.
    if (!haveProgram(recipe.command.front())) return {};
    const std::string path = filesFolder + "/" + name;
    const bool made = makeInPlace(path, [&recipe](const std::string& scratch) {
      std::vector<std::string> argv;
      // Only arguments that are exactly "IN" or "OUT" are replaced. tone() calls makeInPlace()
      // again from within it, which works because its target, and so its scratch name, is a
      // different one.
      for (const std::string& arg : recipe.command) argv.push_back(arg == "IN" ? tone() : arg == "OUT" ? scratch : arg);
      // Asks for the file as well as exit status 0, since the rename that follows would throw
      // without it.
      return runProgram(argv) == 0 && std::filesystem::exists(scratch);
    });
    return made ? path : std::string();
  }
  throw std::invalid_argument("no recipe for the test file " + name);
}

// The extension includes its dot, as in ".mp3", and an empty one selects the whole table. Names
// are listed in table order whether or not their encoder is installed, so encodedFile() may still
// return an empty string for one.
std::vector<std::string> encodedFileNames(const std::string& extension) {
  std::vector<std::string> names;
  for (const Recipe& recipe : recipes)
    if (extension.empty() || std::filesystem::path(recipe.name).extension() == extension) names.push_back(recipe.name);
  return names;
}
