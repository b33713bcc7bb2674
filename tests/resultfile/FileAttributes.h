// A file's extended attributes, and ACLs written as the kernel keeps them, for tests of what a
// save keeps of the file it replaces.
#pragma once

#include <sys/xattr.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace tsc {

// An access or default ACL as system.posix_acl_access or system.posix_acl_default holds it:
// version 2, then (tag, permissions, id) per entry, little-endian, sorted by tag.
enum : std::uint16_t { kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclMask = 0x10, kAclOther = 0x20 };
struct TAclEntry {
  std::uint16_t tag, perm;
  std::uint32_t id = 0xffffffffu;
};
inline std::string AclBytes(std::initializer_list<TAclEntry> entries) {
  std::string bytes;
  const auto put = [&bytes](std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(2, 4);
  for (const TAclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return bytes;
}

// Every extended attribute of path (not following a link) by name, the ACLs among them.
inline std::map<std::string, std::string> AttributesOf(const std::string& path) {
  std::map<std::string, std::string> attributes;
  std::string names(65536, '\0');
  const ssize_t size = ::llistxattr(path.c_str(), names.data(), names.size());
  for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size); at = names.find('\0', at) + 1) {
    const std::string name = names.c_str() + at;
    std::string value(65536, '\0');
    const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (n >= 0) attributes[name] = value.substr(0, static_cast<std::size_t>(n));
  }
  return attributes;
}

inline bool SetAttribute(const std::string& path, const char* name, const std::string& value) {
  return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

}  // namespace tsc
