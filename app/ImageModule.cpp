/*
 * Finds the picture module beside the running program or in its installed folder, opens it with
 * dlopen and looks up its four functions. TModulePicture then owns one image made by the module's
 * create function, sends points through add, writes through write and frees the image with destroy
 * in its destructor. LoadImageModule must succeed before any TModulePicture is built, because the
 * picture calls through the pointers copied from it. The library handle is never closed.
 */
#include "app/ImageModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#ifndef TSC_IMAGE_MODULE_FILE
#error "TSC_IMAGE_MODULE_FILE must name the picture module's file"
#endif
#ifndef TSC_IMAGE_MODULE_INSTALLED_DIR
#error "TSC_IMAGE_MODULE_INSTALLED_DIR must name the module's installed folder relative to the program's"
#endif

namespace tsc {

namespace fs = std::filesystem;

bool LoadImageModule(TImageModule& module, std::string& error) {
  std::error_code code;
  // /proc/self/exe is a Linux link to the running program, so its folder is where the search
  // starts.
  const fs::path program = fs::read_symlink("/proc/self/exe", code);
  if (code) {
    error = "--image cannot find the picture module: the program's own folder is unknown (" + code.message() + ")";
    return false;
  }
  // The build tree's place comes first; lexically_normal removes the ".." parts the installed
  // folder may add.
  const std::array<fs::path, 2> places = {
      program.parent_path() / TSC_IMAGE_MODULE_FILE,
      (program.parent_path() / TSC_IMAGE_MODULE_INSTALLED_DIR / TSC_IMAGE_MODULE_FILE).lexically_normal()};
  for (const fs::path& place : places) {
    // A place where no regular file can be found is skipped; the first file that exists ends the
    // search, whether or not it loads.
    if (!fs::is_regular_file(place, code)) continue;
    // RTLD_NOW resolves every symbol at load time, so an incomplete module fails here; dlerror is
    // read at once because later calls may replace its message.
    void* library = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* failure = library == nullptr ? ::dlerror() : nullptr;
    if (library != nullptr) {
      module.create = reinterpret_cast<TImageCreate>(::dlsym(library, kImageCreateName));
      module.add = reinterpret_cast<TImageAdd>(::dlsym(library, kImageAddName));
      module.write = reinterpret_cast<TImageWrite>(::dlsym(library, kImageWriteName));
      module.destroy = reinterpret_cast<TImageDestroy>(::dlsym(library, kImageDestroyName));
      // When any of the four functions is missing, the fields already filled stay set, but false
      // is returned.
      if (module.create && module.add && module.write && module.destroy) return true;
      failure = "it lacks the picture functions";
    }
    error = "--image cannot load the picture module " + place.string() + ": " +
            (failure != nullptr ? failure : "unknown error");
    return false;
  }
  error = "--image needs the picture module " + std::string(TSC_IMAGE_MODULE_FILE) + ", found neither at " +
          places[0].string() + " nor at " + places[1].string() + " (is tsccalc installed completely?)";
  return false;
}

TModulePicture::TModulePicture(const TImageModule& module, TImageSize size)
    : module_(module), image_(module.create(size.width, size.height)) {
  // The null is turned into an exception, so a constructed object always holds an image for the
  // destructor to destroy.
  if (image_ == nullptr) throw std::bad_alloc();
}

TModulePicture::~TModulePicture() { module_.destroy(image_); }

std::string TModulePicture::Write(const std::string& fileName) {
  std::vector<char> error(4096, '\0');
  // The module's write returns nonzero on success; the buffer starts all zero, so a failure that
  // leaves no message gets the general one.
  if (module_.write(image_, fileName.c_str(), error.data(), error.size()) != 0) return {};
  return error[0] != '\0' ? std::string(error.data()) : std::string("the picture could not be written");
}

}  // namespace tsc
