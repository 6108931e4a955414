#pragma once

#include <any>
#include <cstddef>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "ui-toolkit/id.hpp"

namespace ui_toolkit {

// Temporary per-widget records keyed by (id, value type): records of different types under
// one id are independent. Nothing here is ever saved. Reads copy the value out.
class Memory {
public:
    template <class T>
    std::optional<T> get(Id id) const {
        const auto it = map_.find(Key{id, typeid(T)});
        if (it == map_.end()) return std::nullopt;
        return *std::any_cast<T>(&it->second);
    }
    template <class T>
    const T* peek(Id id) const {
        const auto it = map_.find(Key{id, typeid(T)});
        return it == map_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // The stored record to change in place, or null.
    template <class T>
    T* find(Id id) {
        const auto it = map_.find(Key{id, typeid(T)});
        return it == map_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <class T>
    void put(Id id, T value) {
        map_.insert_or_assign(Key{id, typeid(T)}, std::any(std::move(value)));
    }
    // The record, created from fallback when absent, changed in place by fn.
    template <class T, class F>
    void update(Id id, T fallback, F&& fn) {
        auto [it, inserted] = map_.try_emplace(Key{id, typeid(T)});
        if (inserted) it->second = std::any(std::move(fallback));
        std::forward<F>(fn)(*std::any_cast<T>(&it->second));
    }
    template <class T>
    std::optional<T> take(Id id) {
        const auto it = map_.find(Key{id, typeid(T)});
        if (it == map_.end()) return std::nullopt;
        std::optional<T> out(std::move(*std::any_cast<T>(&it->second)));
        map_.erase(it);
        return out;
    }
    template <class T>
    void remove(Id id) {
        map_.erase(Key{id, typeid(T)});
    }
    void clear() { map_.clear(); }
    std::size_t size() const { return map_.size(); }

private:
    struct Key {
        Id id;
        std::type_index type;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<Id>{}(k.id) ^ (k.type.hash_code() * 0x9e3779b97f4a7c15ull);
        }
    };
    std::unordered_map<Key, std::any, KeyHash> map_;
};

}  // namespace ui_toolkit
