#pragma once
// LinuxProfile: an ini-style profile file held as ordered sections of key=value and comment items.
// Names, keys and values are cut to 255 characters; everything from a ";" on is a comment.
// No lock.

#include <string>
#include <vector>

class LinuxProfile {
public:
    static constexpr size_t kMaxText = 255;

    // Appends an unnamed section for the lines before the first header, then the file's
    // sections; earlier content stays. True when at least one named section was read.
    bool Load(const char* path);
    // Writes every section back; false when the file cannot be written.
    bool Save(const char* path) const;

    // Section and key are found without regard to case. When found, the value is copied into
    // buffer and the result is true; otherwise the trimmed default (or "") is copied and the
    // result is false. buffer must hold kMaxText + 1 bytes.
    bool GetString(const char* section, const char* key, const char* defaultValue, char* buffer) const;
    // The value read as a decimal number; false with target unchanged when the key is missing.
    bool GetInt(const char* section, const char* key, int* target) const;
    // Finds or appends the section, then replaces the key's value or appends the key.
    bool PutString(const char* section, const char* key, const char* value);
    bool PutInt(const char* section, const char* key, int value);

    // Operations on one line.
    static bool HasSection(const std::string& line);
    static std::string GetSection(const std::string& line);
    static bool HasKey(const std::string& line);
    static std::string GetKey(const std::string& line);
    static std::string GetValue(const std::string& line);
    static std::string RemoveComments(const std::string& line);
    static std::string RemoveInvalidChars(const std::string& line);

private:
    struct Item {
        bool comment;
        std::string key;
        std::string value;
    };
    struct Section {
        bool unnamed;
        std::string name;
        std::vector<Item> items;
    };

    // The first section of that name.
    Section* FindSection(const char* name);
    // The key's first item among the sections of that name (a file may repeat a section).
    const Item* FindKey(const char* section, const char* key) const;
    Item* FindKey(const char* section, const char* key);
    Section& AddSection(const std::string& name, bool unnamed);
    static void AddKey(Section& section, const std::string& key, const std::string& value);
    static void AddComment(Section& section, const std::string& text);

    std::vector<Section> m_sections;
};
