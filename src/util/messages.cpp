#include "util/messages.h"

#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>

namespace quillet {
namespace {

std::string ExecutablePath() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string LocaleDirectory() {
  if (const char* chosen = std::getenv("QUILLET_LOCALEDIR"); chosen != nullptr && *chosen != '\0') return chosen;
  const std::string program = ExecutablePath();
  // Run from a build tree (a folder or two below the one that holds
  // CMakeCache.txt): its own catalogues. No path of the build machine is
  // compiled in, so installed programs carry none.
  if (!program.empty()) {
    std::filesystem::path folder = std::filesystem::path(program).parent_path();
    for (int up = 0; up < 3 && folder.has_relative_path(); ++up, folder = folder.parent_path()) {
      std::error_code error;
      if (std::filesystem::is_regular_file(folder / "CMakeCache.txt", error)) {
        return (folder / QUILLET_BUILD_LOCALE_FOLDER).string();
      }
    }
  }
  // Installed: beside the program's bin folder (/usr/bin and /usr/share/locale,
  // whatever prefix the package or `cmake --install` chose).
  if (!program.empty()) {
    const std::filesystem::path beside =
        std::filesystem::path(program).parent_path().parent_path() / QUILLET_RELATIVE_LOCALEDIR;
    std::error_code error;
    if (std::filesystem::is_directory(beside, error)) return beside.string();
  }
  return QUILLET_INSTALLED_LOCALEDIR;
}

// The locale name that decides the messages, as POSIX orders the variables.
std::string MessagesLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  }
  return {};
}

// A compiled catalogue (GNU .mo) read whole: its messages by their English text.
class Catalogue {
 public:
  explicit Catalogue(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 28) return;
    std::uint32_t magic = Word(data, 0, false);
    bool swapped = false;
    if (magic == 0xde120495U) {
      swapped = true;
    } else if (magic != 0x950412deU) {
      return;
    }
    const std::uint32_t count = Word(data, 8, swapped);
    const std::uint32_t originals = Word(data, 12, swapped);
    const std::uint32_t translations = Word(data, 16, swapped);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::optional<std::string> original = Text(data, originals + 8 * i, swapped);
      const std::optional<std::string> translation = Text(data, translations + 8 * i, swapped);
      if (!original || !translation || original->empty()) continue;
      // Plural entries: the singular and the first form (the only one of a
      // language without plurals); a context's entries are not looked up.
      const std::string key = original->substr(0, original->find('\0'));
      if (key.find('\x04') != std::string::npos) continue;
      messages_[key] = translation->substr(0, translation->find('\0'));
    }
  }
  const char* Find(const char* text) const {
    const auto found = messages_.find(text);
    return found == messages_.end() || found->second.empty() ? text : found->second.c_str();
  }

 private:
  static std::uint32_t Word(const std::string& data, std::size_t at, bool swapped) {
    if (at + 4 > data.size()) return 0;
    std::uint32_t word = 0;
    std::memcpy(&word, data.data() + at, 4);
    return swapped ? __builtin_bswap32(word) : word;
  }
  static std::optional<std::string> Text(const std::string& data, std::size_t entry, bool swapped) {
    if (entry + 8 > data.size()) return std::nullopt;
    const std::size_t length = Word(data, entry, swapped);
    const std::size_t offset = Word(data, entry + 4, swapped);
    if (offset > data.size() || length > data.size() - offset) return std::nullopt;
    return data.substr(offset, length);
  }
  std::unordered_map<std::string, std::string> messages_;
};

std::mutex catalogueMutex;
std::string catalogueFolder;                                   // where SetUpMessages found the catalogues
std::map<std::string, std::unique_ptr<Catalogue>> catalogues;  // by language, read once
thread_local const Catalogue* threadCatalogue = nullptr;

const Catalogue* CatalogueOf(const std::string& language) {
  std::lock_guard lock(catalogueMutex);
  std::unique_ptr<Catalogue>& catalogue = catalogues[language];
  if (!catalogue) {
    const std::string folder = catalogueFolder.empty() ? LocaleDirectory() : catalogueFolder;
    catalogue = std::make_unique<Catalogue>(folder + "/" + language + "/LC_MESSAGES/" + kMessagesDomain + ".mo");
  }
  return catalogue.get();
}

}  // namespace

const char* Translate(const char* text) {
  if (threadCatalogue != nullptr) return threadCatalogue->Find(text);
  return ::gettext(text);
}

ScopedLanguage::ScopedLanguage(const std::string& language) : previous_(threadCatalogue) {
  threadCatalogue = CatalogueOf(language);
}

ScopedLanguage::~ScopedLanguage() { threadCatalogue = static_cast<const Catalogue*>(previous_); }

void SetUpMessages() {
  // Only the messages follow the locale: numbers and character classes stay
  // those of "C", which the service's formats and the option parsers expect.
  if (std::setlocale(LC_MESSAGES, "") == nullptr) {
    // The person's locale is not generated on this machine (a server often
    // has only C.UTF-8). Its language is still known: gettext takes it from
    // LANGUAGE under any locale other than plain "C".
    const std::string name = MessagesLocaleName();
    const std::string language = name.substr(0, name.find_first_of(".@"));
    if (!language.empty() && language != "C" && language != "POSIX" &&
        std::setlocale(LC_MESSAGES, "C.UTF-8") != nullptr) {
      const char* listed = std::getenv("LANGUAGE");
      if (listed == nullptr || *listed == '\0') setenv("LANGUAGE", language.c_str(), 1);
    }
  }
  {
    std::lock_guard lock(catalogueMutex);
    catalogueFolder = LocaleDirectory();
  }
  bindtextdomain(kMessagesDomain, catalogueFolder.c_str());
  bind_textdomain_codeset(kMessagesDomain, "UTF-8");
  textdomain(kMessagesDomain);
}

std::string FormatList(std::string_view pattern, const std::vector<std::string>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    const char c = pattern[i + 1];
    if (c == '%') {
      out += '%';
      ++i;
    } else if (c == 's') {
      if (next < args.size()) out += args[next];
      ++next;
      ++i;
    } else if (c >= '1' && c <= '9' && i + 3 < pattern.size() && pattern[i + 2] == '$' && pattern[i + 3] == 's') {
      const std::size_t index = static_cast<std::size_t>(c - '1');
      if (index < args.size()) out += args[index];
      i += 3;
    } else {
      out += '%';
    }
  }
  return out;
}

}  // namespace quillet
