#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CloudSdk {

// How a record type lies in its table, declared once by the type as a static member `kTable`:
//
//     struct KeyRecord {
//         std::string Topic;
//         std::string Key;
//         static inline const DynamoDBTable<KeyRecord> kTable{
//             "KeyTable", "Topic", {{"Topic", &KeyRecord::Topic}, {"Key", &KeyRecord::Key}}};
//     };
//
// Each text member is filled from the text attribute of the same entry; the hash key is one of
// them.
template <class T>
struct DynamoDBTable {
    std::string_view name;
    std::string_view hashKey;  // the attribute holding the hash key, a text
    std::vector<std::pair<std::string_view, std::string T::*>> properties;
};

// A type that declares its table as above.
template <class T>
concept DynamoDBRecord = std::default_initializable<T> && requires {
    { T::kTable } -> std::convertible_to<const DynamoDBTable<T>&>;
};

}  // namespace CloudSdk
