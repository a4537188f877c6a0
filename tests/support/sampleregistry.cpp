/*
 * Names, builds and loads the sample files the row tests run on. One static table holds an entry
 * per settings key; the lookup functions find a row's entry in it and turn its file names into
 * bytes or a path. Samples made wholly in code are there on every machine, while those that need
 * an encoder or the peer corpus are left out without an error when it is missing, so the number of
 * samples differs between machines.
 */
#include "sampleregistry.h"

#include <filesystem>

#include "chunkfiles.h"
#include "encodedfiles.h"

namespace {

// MPEG-1 Layer III frames at 128 kbit/s and 44100 Hz, 417 bytes each.
Bytes mpegFrames(int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    // The four bytes are the frame header, and 413 zero bytes fill the frame. Its length is 144 ×
    // 128000 / 44100 = 417.96, cut to 417 because the padding bit is clear; 4 + 413 = 417 puts the
    // next header where a reader looks for it.
    appendBigEndian(out, 0xFFFB9000u, 4);
    out.resize(out.size() + 413, 0);
  }
  return out;
}

// A 128-byte ID3v1 tag: the marker, the title, zeros up to byte 127, then the genre byte. The
// title field holds 30 bytes, so a longer title would run into the artist field.
Bytes id3v1Tag(const std::string& title) {
  Bytes tag;
  appendText(tag, "TAG" + title);
  tag.resize(127, 0);
  tag.push_back(12);
  return tag;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// An ID3v2 tag in front of the encoded file, which its row must keep or skip; none without the encoder.
std::vector<Sample> withId3v2InFront(const std::string& name, const std::string& encoded) {
  const std::string path = encodedFile(encoded);
  // readBytes gives no bytes for an empty path, so going on would make a sample of the tag alone.
  if (path.empty()) return {};
  return {{name, joined({id3v23Tag(1024, "Old title"), readBytes(path)})}};
}

// Sound between chunks of odd sizes, whose pad bytes a save must keep.
Bytes oddChunksWav() {
  // The 3-byte body of "junk" needs a pad byte, so everything behind it would move by one if a
  // save dropped the pad.
  return chunkForm(false, "WAVE",
                   {formChunk(false, "junk", toBytes("odd")), wavFormatChunk(8000),
                    formChunk(false, "data", pcmFrames(4000, false)), formChunk(false, "note", toBytes("tail"))});
}

Bytes oddChunksAiff() {
  // NAME has a 9-byte body and APPL a 3-byte one, which puts a pad byte both before the sound and
  // at the very end. NAME is AIFF's own title chunk and no ID3 tag, so the file still goes by an
  // untagged name.
  return chunkForm(true, "AIFF",
                   {formChunk(true, "NAME", toBytes("Own title")), aiffCommonChunk(4000, 8000), aiffSoundChunk(4000),
                    formChunk(true, "APPL", toBytes("odd"))});
}

// An ID3v1 tag behind the APE tag of the encoded file, which its row must keep; none without the encoder.
std::vector<Sample> withId3v1Behind(const std::string& name, const std::string& encoded) {
  const std::string path = encodedFile(encoded);
  if (path.empty()) return {};
  // With these 128 bytes last, the APE footer no longer ends the file; beforeApeTag, which looks
  // for it there, gives no layout for such a sample.
  return {{name, joined({readBytes(path), id3v1Tag("Old")})}};
}

}  // namespace

// Built on the first call and not changed after, so references and pointers into it stay good
// while the tests run. A field an entry leaves out keeps its default: builtFiles is then a
// function that gives an empty list and can be called unasked, while holeLayout and builtSong are
// empty functions, which throw when called and must be tested first. The fields of an entry must
// follow the order of the members of RowSamples, as designated initializers demand.
const std::vector<RowSamples>& sampleRegistry() {
  // In a checker the inner braces hold the command and the text behind them the warning mark: the
  // opus row sets "WARNING", the other checkers leave the mark empty. The ape and mpc rows have
  // ffmpeg write MP3 frames and so set ffmpegStandIn; dsf has no ffmpeg options and gives
  // builtSong instead.
  static const std::vector<RowSamples> registry = {
      {.settingsKey = "mp3",
       .taggedFile = "lame-id3v2.mp3",
       .builtFiles =
           [] {
             // Twelve frames are 12 × 417 = 5004 bytes, 5132 with the ID3v1 tag behind them. An
             // ID3v1 tag alone does not count as a tag in the sample names.
             return std::vector<Sample>{
                 {"untagged-id3v1.mp3", joined({mpegFrames(12), id3v1Tag("Old")})},
                 {"tagged-2048.mp3", joined({id3v23Tag(2048, "Old title"), mpegFrames(12)})},
             };
           },
       .peerFiles = {"ape-id3v2.mp3", "xing.mp3"},
       .holeLayout = beforeId3v1,
       .savesInPlace = true,
       .ffmpegOutput = {"-c:a", "libmp3lame", "-b:a", "64k"},
       .fuzzSeeds = "mp3",
       .fuzzTargets = {"fuzz_row_mp3", "fuzz_save_mp3"}},
      {.settingsKey = "wma",
       .taggedFile = "ffmpeg-wmav2.wma",
       .peerFiles = {"silence-1.wma", "real_example.wma"},
       .holeLayout = insideAsfData,
       .savesInPlace = true,
       .ffmpegOutput = {"-c:a", "wmav2", "-b:a", "64k"},
       .fuzzSeeds = "wma",
       .fuzzTargets = {"fuzz_row_wma", "fuzz_save_wma"}},
      {.settingsKey = "ogg",
       .taggedFile = "oggenc.ogg",
       .peerFiles = {"test.ogg", "lowercase-fields.ogg"},
       .checkers = {{{"ogginfo", "FILE"}}},
       .holeLayout = beforeLastOggPage,
       .savesInPlace = false,
       .ffmpegOutput = {"-c:a", "libvorbis", "-q:a", "1"},
       .fuzzSeeds = "ogg",
       .fuzzTargets = {"fuzz_row_ogg", "fuzz_save_ogg"}},
      {.settingsKey = "ape",
       .taggedFile = "tone-tagged.ape",
       .builtFiles = [] { return withId3v2InFront("id3v2-in-front.ape", "tone.ape"); },
       .peerFiles = {"mac-399-tagged.ape", "mac-399-id3v2.ape"},
       .holeLayout = beforeApeTag,
       .savesInPlace = true,
       .ffmpegOutput = {"-c:a", "libmp3lame", "-b:a", "64k", "-f", "mp3"},
       .ffmpegStandIn = true,
       .fuzzSeeds = "ape",
       .fuzzTargets = {"fuzz_row_ape", "fuzz_save_ape"}},
      {.settingsKey = "flac",
       .taggedFile = "flac.flac",
       .builtFiles = [] { return withId3v2InFront("id3v2-no-padding.flac", "flac-no-padding.flac"); },
       .checkers = {{{"flac", "-t", "-s", "FILE"}}},
       .holeLayout = zerosBehind,
       .savesInPlace = true,
       .ffmpegOutput = {"-c:a", "flac"},
       .fuzzSeeds = "flac",
       .fuzzTargets = {"fuzz_row_flac", "fuzz_save_flac"}},
      {.settingsKey = "opus",
       .taggedFile = "opusenc.opus",
       .checkers = {{{"opusinfo", "FILE"}, "WARNING"}},
       .holeLayout = beforeLastOggPage,
       .savesInPlace = false,
       .ffmpegOutput = {"-c:a", "libopus"},
       .fuzzSeeds = "opus",
       .fuzzTargets = {"fuzz_row_opus", "fuzz_save_opus"}},
      {.settingsKey = "m4a",
       .taggedFile = "ffmpeg-aac.m4a",
       .otherEncodedFiles = {"ffmpeg-alac-faststart.m4a", "ffmpeg-aac-fragmented.m4a"},
       .holeLayout = insideMp4Data,
       .savesInPlace = true,
       .ffmpegOutput = {"-c:a", "aac", "-b:a", "64k"},
       .untypedPictures = true,
       .fuzzSeeds = "m4a",
       .fuzzTargets = {"fuzz_row_m4a", "fuzz_save_m4a"}},
      // ID3v2 inside a container: WAV, AIFF, DSF.
      {.settingsKey = "wav",
       .taggedFile = "tone-id3.wav",
       .otherEncodedFiles = {"ffmpeg-info.wav"},
       .builtFiles = [] { return std::vector<Sample>{{"untagged-odd-chunks.wav", oddChunksWav()}}; },
       .ffmpegOutput = {"-c:a", "pcm_s16le"},
       .fuzzSeeds = "wav",
       .fuzzTargets = {"fuzz_row_wav", "fuzz_save_wav"}},
      {.settingsKey = "aiff",
       .taggedFile = "ffmpeg-id3.aiff",
       .otherEncodedFiles = {"ffmpeg.aifc"},
       .builtFiles = [] { return std::vector<Sample>{{"untagged-odd-chunks.aiff", oddChunksAiff()}}; },
       .ffmpegOutput = {"-c:a", "pcm_s16be"},
       .fuzzSeeds = "aiff",
       .fuzzTargets = {"fuzz_row_aiff", "fuzz_save_aiff"}},
      {.settingsKey = "dsf",
       .taggedFile = "tone.dsf",
       .builtFiles = [] { return std::vector<Sample>{{"untagged.dsf", dsfFile(2, {})}}; },
       .holeLayout = insideDsfData,
       .savesInPlace = true,
       .builtSong = [] { return dsfFile(22, {}); },
       .fuzzSeeds = "dsf",
       .fuzzTargets = {"fuzz_row_dsf", "fuzz_save_dsf"}},
      // WavPack, Musepack, Speex and TrueAudio.
      {.settingsKey = "wv",
       .taggedFile = "ffmpeg.wv",
       .builtFiles = [] { return withId3v1Behind("id3v1-behind.wv", "ffmpeg.wv"); },
       .checkers = {{{"wvunpack", "-q", "-v", "FILE"}}},
       .holeLayout = beforeApeTag,
       .savesInPlace = true,
       .ffmpegOutput = {"-c:a", "wavpack"},
       .fuzzSeeds = "wv",
       .fuzzTargets = {"fuzz_row_wv", "fuzz_save_wv"}},
      {.settingsKey = "mpc",
       .taggedFile = "mpcenc.mpc",
       .builtFiles = [] { return withId3v1Behind("id3v1-behind.mpc", "mpcenc.mpc"); },
       .checkers = {{{"mpcdec", "FILE", "/dev/null"}}},
       .holeLayout = beforeApeTag,
       .savesInPlace = true,
       .ffmpegOutput = {"-c:a", "libmp3lame", "-b:a", "64k", "-f", "mp3"},
       .ffmpegStandIn = true,
       .fuzzSeeds = "mpc",
       .fuzzTargets = {"fuzz_row_mpc", "fuzz_save_mpc"}},
      {.settingsKey = "spx",
       .taggedFile = "speexenc.spx",
       .checkers = {{{"ogginfo", "FILE"}}},
       .holeLayout = beforeLastOggPage,
       .savesInPlace = false,
       .ffmpegOutput = {"-c:a", "libspeex", "-ar", "16000"},
       .fuzzSeeds = "spx",
       .fuzzTargets = {"fuzz_row_spx", "fuzz_save_spx"}},
      {.settingsKey = "tta",
       .taggedFile = "ffmpeg.tta",
       .builtFiles = [] { return withId3v2InFront("id3v2-in-front.tta", "ffmpeg.tta"); },
       .holeLayout = beforeApeTag,
       .savesInPlace = false,
       .ffmpegOutput = {"-c:a", "tta"},
       .fuzzSeeds = "tta",
       .fuzzTargets = {"fuzz_row_tta", "fuzz_save_tta"}},
  };
  return registry;
}

// A linear search by settings key. The pointer leads into the static table, so the caller must not
// free it.
const RowSamples* registeredSamples(const RowDeclaration& row) {
  for (const RowSamples& entry : sampleRegistry())
    if (entry.settingsKey == row.settingsKey) return &entry;
  return nullptr;
}

// Gives the built files first, then the other encoded files, the tagged file and the peer files.
// The bytes are read afresh on each call, so a test may change what it gets. A row without an
// entry gives an empty list, the same as a row whose files are all missing.
std::vector<Sample> samplesFor(const RowDeclaration& row) {
  const RowSamples* entry = registeredSamples(row);
  if (entry == nullptr) return {};
  std::vector<Sample> samples = entry->builtFiles();
  std::vector<std::string> encoded = entry->otherEncodedFiles;
  encoded.push_back(entry->taggedFile);
  for (const std::string& name : encoded)
    if (const std::string path = encodedFile(name); !path.empty()) samples.push_back({name, readBytes(path)});
  // A corpus that is there may still lack single files, so each is looked for before it is read;
  // readBytes would give an empty sample instead of an error.
  if (!peerCorpus().empty())
    for (const std::string& name : entry->peerFiles)
      if (const std::string path = peerCorpus() + "/" + name; std::filesystem::exists(path))
        samples.push_back({name, readBytes(path)});
  return samples;
}

// An empty path does not tell a missing entry from a missing encoder; registeredSamples does.
std::string taggedSampleFile(const RowDeclaration& row) {
  const RowSamples* entry = registeredSamples(row);
  return entry == nullptr ? std::string() : encodedFile(entry->taggedFile);
}
