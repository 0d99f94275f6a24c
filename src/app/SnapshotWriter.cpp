#include "app/SnapshotWriter.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "profiles/GlobalObject.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

namespace {

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// libjpeg reports a failure through error_exit, which must not return: jump back out of the
// encoder. Only plain C objects live between the setjmp and the jump.
struct TJpegFailure {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
  auto* failure = reinterpret_cast<TJpegFailure*>(info->err);
  info->err->format_message(info, failure->Message);
  std::longjmp(failure->Jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

// Encodes into a buffer that libjpeg allocates; the caller frees it. False on failure.
bool CompressJpeg(const TBitmap24& bitmap, int quality, unsigned char** buffer,
                  unsigned long* length, char* message) {
  jpeg_compress_struct info;
  TJpegFailure failure;
  info.err = jpeg_std_error(&failure.Manager);
  failure.Manager.error_exit = JpegErrorExit;
  failure.Manager.emit_message = JpegSilence;
  failure.Message[0] = '\0';
  if (setjmp(failure.Jump)) {
    jpeg_destroy_compress(&info);
    std::strncpy(message, failure.Message, JMSG_LENGTH_MAX);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, length);
  info.image_width = static_cast<JDIMENSION>(bitmap.Width());
  info.image_height = static_cast<JDIMENSION>(bitmap.Height());
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bitmap.Scanline(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (out) out.close();
  if (out) return true;
  error = std::strerror(errno);
  return false;
}

bool MakeFolder(const std::string& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace

TSnapshotSwitches ReadSnapshotSwitches(const TIniFile& settings) {
  auto on = [&](const char* key) { return settings.ReadInteger(kSettingsSection, key, 1) == 1; };
  TSnapshotSwitches switches;
  switches.FullSize = on("snapFullSize");
  switches.SmallSize = on("snapSmallSize");
  switches.Bmp = on("snapBmp");
  switches.Jpg = on("snapJpg");
  switches.JpegQuality = std::clamp(settings.ReadInteger(kSettingsSection, "jpgCmp", 30), 1, 100);
  return switches;
}

std::vector<TSnapshotFile> SnapshotFiles(const TSnapshotSwitches& switches) {
  std::vector<TSnapshotFile> files;
  if (switches.FullSize && switches.Bmp) files.push_back({"Snapshot_full.bmp", true, false});
  if (switches.SmallSize && switches.Bmp) files.push_back({"Snapshot_small.bmp", false, false});
  if (switches.FullSize && switches.Jpg) files.push_back({"Snapshot_full.jpg", true, true});
  if (switches.SmallSize && switches.Jpg) files.push_back({"Snapshot_small.jpg", false, true});
  return files;
}

std::vector<uint8_t> EncodeBmp24(const TBitmap24& bitmap) {
  const uint32_t stride = static_cast<uint32_t>(bitmap.Stride());
  const uint32_t imageBytes = stride * static_cast<uint32_t>(bitmap.Height());
  constexpr uint32_t kHeaders = 14 + 40;
  std::vector<uint8_t> out;
  out.reserve(kHeaders + imageBytes);
  out.push_back('B');
  out.push_back('M');
  PutLe(out, kHeaders + imageBytes, 4);
  PutLe(out, 0, 4);
  PutLe(out, kHeaders, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<uint32_t>(bitmap.Width()), 4);
  PutLe(out, static_cast<uint32_t>(bitmap.Height()), 4);  // positive: bottom row first
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);  // no compression
  PutLe(out, imageBytes, 4);
  PutLe(out, 3780, 4);  // 96 dots per inch
  PutLe(out, 3780, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    const uint8_t* row = bitmap.Scanline(y);
    out.insert(out.end(), row, row + stride);
  }
  return out;
}

std::vector<uint8_t> EncodeJpeg(const TBitmap24& bitmap, int quality, std::string& error) {
  if (bitmap.Empty()) {
    error = "empty picture";
    return {};
  }
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const bool done = CompressJpeg(bitmap, std::clamp(quality, 1, 100), &buffer, &length, message);
  std::vector<uint8_t> out;
  if (done) out.assign(buffer, buffer + length);
  std::free(buffer);
  if (!done) error = message;
  return out;
}

std::string SnapshotFolder(TIniFile& settings, TMessageService& messages) {
  std::string folder =
      settings.ReadString(kSettingsSection, "SnapOutPutDir", DefaultOutputFolder());
  if (MakeFolder(folder)) return folder;
  const std::string fallback = DefaultOutputFolder();
  messages.Warning("Cannot create output directory:" + folder +
                   ".It will create default directory " + fallback + "!");
  MakeFolder(fallback);
  settings.WriteString(kSettingsSection, "SnapOutPutDir", fallback);
  return fallback;
}

std::string SaveSnapshot(const TBitmap24& full, const TBitmap24& small, TIniFile& settings,
                         TMessageService& messages) {
  std::string folder = SnapshotFolder(settings, messages);
  const TSnapshotSwitches switches = ReadSnapshotSwitches(settings);
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::string failures;
  for (const TSnapshotFile& file : SnapshotFiles(switches)) {
    const TBitmap24& picture = file.Full ? full : small;
    const std::string path = folder + file.Name;
    std::string error;
    const std::vector<uint8_t> bytes =
        file.Jpeg ? EncodeJpeg(picture, switches.JpegQuality, error) : EncodeBmp24(picture);
    if (bytes.empty() || !WriteWhole(path, bytes, error)) {
      if (!failures.empty()) failures += "\n";
      failures += "Cannot write the snapshot " + path + ": " + error;
    }
  }
  if (!failures.empty()) throw std::runtime_error(failures);
  return folder;
}

}  // namespace marten
