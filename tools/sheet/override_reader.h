#pragma once
// Reading a member of the override document (config.json in the data folder) over a record:
// member names matched exactly or else without regard to letter case, null keeps the value, and
// the first value of the wrong type rejects the whole member.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {

inline constexpr const char* kConfigFile = "config.json";

// The name in lower case, with the two non-ASCII letters that fold onto ASCII ones (the long s and
// the Kelvin sign) written as those.
std::string foldName(std::string_view name);

// Reads the members of an object into named targets; unknown names are ignored.
class MemberReader {
 public:
  using Apply = std::function<bool(const nlohmann::json&)>;
  void add(std::string name, Apply apply) { members_.push_back({std::move(name), std::move(apply)}); }

  // False at the first value of the wrong type.
  bool read(const nlohmann::json& object) const;

 private:
  struct Member {
    std::string name;
    Apply apply;
  };
  std::vector<Member> members_;
};

// A JSON integer within 64 bits.
MemberReader::Apply intoInt(int64_t& target);

// A JSON string.
MemberReader::Apply intoText(std::string& target);

// A list of records: entry i is read by readEntry(value, record) over record i of the target;
// entries past the target start empty. Null empties the target.
template <typename Record, typename ReadEntry>
MemberReader::Apply intoRecords(std::vector<Record>& target, ReadEntry readEntry) {
  return [&target, readEntry](const nlohmann::json& value) {
    if (value.is_null()) {
      target.clear();
      return true;
    }
    if (!value.is_array()) return false;
    std::vector<Record> records(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
      if (i < target.size()) records[i] = target[i];
      if (!readEntry(value[i], records[i])) return false;
    }
    target = std::move(records);
    return true;
  };
}

}  // namespace formiqa
