#pragma once
// How each shoulder companion kind looks and moves: its model, shoulder, perch offset and
// rotation, height, whether it hides while the owner rides, its flight and its clips. The game
// options loader reads "ShoulderCompanions.tsv" from the game program's folder into a table;
// without one the built-in table stands. Parsing never throws: bad lines become warnings.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct CompanionTemplate
{
    std::uint16_t companion = 0;  // the kind (4001..4008 built in)
    std::uint16_t templateId = 0; // the monster template whose model shows it
    std::uint8_t race = 255;      // 255 = any
    std::uint8_t sex = 255;       // 255 = any
    std::uint8_t rightShoulder = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float height = 0.0f;
    std::uint8_t mirror = 0;
    std::uint8_t hideMounted = 0;
    float speed = 0.0f;
    float hover = 0.0f;
    std::uint32_t idleClip = 6;
    std::uint32_t fidgetClip = 8;
    std::uint32_t alertClip = 8;
    std::uint32_t flightClip = 1;
    std::uint32_t performClip = 2;
    float fidgetEvery = 0.0f;
    float alertTime = 0.0f;
    float performTime = 1.8f;
    std::uint8_t perchHold = 0;
    float lookDegrees = 0.0f;

    bool operator==(const CompanionTemplate&) const = default;
};

class CompanionTemplateTable
{
  public:
    CompanionTemplateTable() = default;
    explicit CompanionTemplateTable(std::vector<CompanionTemplate> rows) : rows_(std::move(rows)) {}

    // The best row for the kind, race and sex: a named race scores 2, a named sex 1; the earliest
    // of the best wins.
    const CompanionTemplate* find(std::uint16_t companion, std::uint8_t race, std::uint8_t sex) const;
    const std::vector<CompanionTemplate>& rows() const { return rows_; }

  private:
    std::vector<CompanionTemplate> rows_;
};

// A field that parses whole as a finite decimal number; never throws.
std::optional<float> ParseCompanionNumber(std::string_view field);
// The accepted rows; each rejected line appends "line N: reason".
std::vector<CompanionTemplate> ParseCompanionTemplates(std::span<const std::uint8_t> text,
                                                       std::vector<std::string>& warnings);
// The built-in text and its table (parsed once, kept for the process).
std::string_view BuiltInCompanionTemplateText();
std::shared_ptr<const CompanionTemplateTable> DefaultCompanionTemplates();
// "ShoulderCompanions.tsv" in the folder: the built-in table when the file is missing (silently)
// or cannot be read (with a warning); otherwise the file's rows, each rejected line a warning.
std::shared_ptr<const CompanionTemplateTable> LoadCompanionTemplates(const std::filesystem::path& folder,
                                                                     std::vector<std::string>& warnings);

} // namespace native
