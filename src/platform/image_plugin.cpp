// Loading of image plug-ins with the dynamic loader, one load per find or read.
#include "platform/image_plugin.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/bmp.h"
#include "platform/files.h"
#include "platform/image_plugin_api.h"

namespace {

constexpr size_t kProbeBytes = 2048;

bool EndsWithSpi(const char *name) {
  const size_t n = std::strlen(name);
  if (n < 4) return false;
  const char *e = name + n - 4;
  return e[0] == '.' && (e[1] | 0x20) == 's' && (e[2] | 0x20) == 'p' && (e[3] | 0x20) == 'i';
}

bool ReadFile(std::string_view path, std::vector<char> *out) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxPictureFileBytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

class Library {
 public:
  explicit Library(const std::string &path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;
  explicit operator bool() const { return handle_ != nullptr; }
  template <typename T>
  T Symbol(const char *name) const {
    return reinterpret_cast<T>(dlsym(handle_, name));
  }

 private:
  void *handle_;
};

}  // namespace

bool FindImagePluginIn(std::string_view folder, std::string_view imagePath, std::string *pluginPath) {
  std::vector<char> probe(kProbeBytes, 0);
  {
    const int fd = OpenRegularFile(imagePath);
    if (fd < 0) return false;
    size_t got = 0;
    while (got < kProbeBytes) {
      const ssize_t n = read(fd, probe.data() + got, kProbeBytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    close(fd);
  }
  std::string base(folder);
  if (!base.empty() && base.back() != '/') base += '/';
  DIR *dir = opendir(base.empty() ? "." : base.c_str());
  if (!dir) return false;
  std::vector<std::string> names;
  while (dirent *e = readdir(dir))
    if (EndsWithSpi(e->d_name)) names.emplace_back(e->d_name);
  closedir(dir);
  const std::string image(imagePath);
  for (const std::string &name : names) {
    const std::string path = base + name;
    Library lib(path);
    if (!lib) continue;
    auto isSupported = lib.Symbol<KvoIsSupportedProc>("IsSupported");
    if (isSupported && isSupported(image.c_str(), probe.data())) {
      if (pluginPath) *pluginPath = path;
      return true;
    }
  }
  return false;
}

BitmapPtr LoadImageWithPluginAt(std::string_view pluginPath, std::string_view imagePath) {
  Library lib{std::string(pluginPath)};
  if (!lib) return nullptr;
  auto isSupported = lib.Symbol<KvoIsSupportedProc>("IsSupported");
  auto getPicture = lib.Symbol<KvoGetPictureProc>("GetPicture");
  if (!isSupported || !getPicture) return nullptr;
  std::vector<char> data;
  if (!ReadFile(imagePath, &data)) return nullptr;
  // The plug-in may look at more than the file holds: keep a zeroed tail.
  const size_t length = data.size();
  data.resize(std::max(length, kProbeBytes) + 16, 0);
  const std::string image(imagePath);
  if (!isSupported(image.c_str(), data.data())) return nullptr;
  void *info = nullptr, *bits = nullptr;
  const int status = getPicture(data.data(), static_cast<long>(length), 1, &info, &bits, nullptr, 0);
  BitmapPtr picture;
  if (status == 0 && info && bits) {
    KvoBitmapInfoHeader header;
    std::memcpy(&header, info, sizeof header);
    size_t infoSize = sizeof header;
    if (header.biSize == sizeof header && header.biBitCount <= 8) {
      const uint32_t entries = header.biClrUsed ? std::min<uint32_t>(header.biClrUsed, 256) : 1u << header.biBitCount;
      infoSize += entries * 4;
    }
    if (header.biSize == sizeof header && header.biCompression == 0 && header.biSizeImage > 0) {
      const int64_t rows = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
      const int64_t stride = ((static_cast<int64_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4;
      if (header.biWidth > 0 && stride * rows == header.biSizeImage)
        picture = DecodeDib(static_cast<const uint8_t *>(info), infoSize, static_cast<const uint8_t *>(bits),
                            header.biSizeImage);
    }
  }
  std::free(info);
  std::free(bits);
  return picture;
}
