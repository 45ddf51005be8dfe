/*
 * Keeps a map from case-folded component names to creator functions, and registers the
 * InternetFile component with services captured by reference. Register and Create both fold the
 * name before using the map.
 */
#include "httpfile/component_factory.h"

#include <algorithm>

#include "httpfile/internet_file.h"

namespace kv {
namespace {

std::string Folded(std::string_view name) {
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
    // Only ASCII A to Z is folded; every other byte is kept.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  });
  return folded;
}

}  // namespace

void ComponentFactory::Register(std::string_view name, Creator creator) {
  creators_[Folded(name)] = std::move(creator);
}

std::unique_ptr<Component> ComponentFactory::Create(std::string_view name) const {
  const auto found = creators_.find(Folded(name));
  if (found == creators_.end()) return nullptr;
  return found->second();
}

void RegisterInternetFile(ComponentFactory& factory, Internet& internet, FileSystem& files,
                          MessagePump& pump) {
  // The lambda holds only references, so it owns none of the three services.
  factory.Register(InternetFile::kProgId, [&internet, &files, &pump]() {
    return std::make_unique<InternetFile>(internet, files, pump);
  });
}

}  // namespace kv
