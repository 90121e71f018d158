// A small JSON reader for the simulator's configuration and fault files. Accepts standard
// JSON plus '#' and '//' line comments and trailing commas.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvsim {

struct SimJson {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool b = false;
    double num = 0.0;
    std::string str;
    std::vector<SimJson> arr;
    std::vector<std::pair<std::string, SimJson>> obj;  // in file order

    bool isObject() const { return type == Type::Object; }
    bool isArray() const { return type == Type::Array; }
    const SimJson* get(const std::string& key) const;

    // Parses text; on failure returns false and sets err ("line N: ...").
    static bool Parse(const std::string& text, SimJson& out, std::string& err);
};

}  // namespace qvsim
