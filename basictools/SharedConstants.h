#pragma once
// Vocabulary that several parts of the plug-in spell alike: the characters a user may type
// into names, raw-XML attribute separators, tutorial slots, easing curves, reserved device
// names, web-address keys, legacy playlist names, tag/playlist file keys, browser names and
// MIDI note names. Everything here is read-only once the module is loaded.
//
// Single texts are constant-initialised character arrays and the arrays hold string views, so
// they are usable from any static initialiser; the hash maps, the set and the note names are
// built when the module loads.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

namespace Volmane {

// --- File-name character sets -------------------------------------------------------------

// Characters accepted in names (preset, author, artist, pack, playlist, configuration, search).
inline constexpr char FILENAME_CHARACTERS[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";
// Punctuation accepted only in free-text fields, on top of FILENAME_CHARACTERS.
inline constexpr char TEXT_ONLY_CHARACTERS[] = "+,;:!?=<>#/\\\"";

static_assert(sizeof(FILENAME_CHARACTERS) - 1 == 74);
static_assert(sizeof(TEXT_ONLY_CHARACTERS) - 1 == 13);

// Whether a typed character may go into a name field.
bool IsNameCharacter(char c);
// Whether a typed character may go into a free-text field (name characters plus punctuation).
bool IsFreeTextCharacter(char c);

// --- Bank image name ----------------------------------------------------------------------

inline constexpr char BANK_IMAGE_NAME[] = "__Bank_Image";

// --- XML attribute separators -------------------------------------------------------------

// What may join an attribute's name to its value in raw XML text, up to and including the
// value's opening quote; tried in this order.
inline constexpr std::array<std::string_view, 4> XML_ATTRIBUTE_SEPARATORS = {"=\"", "= \"", " =\"", " = \""};
inline constexpr char XML_QUOTE[] = "\"";

// --- Tutorial text slots ------------------------------------------------------------------

enum class TutorialTextKind : int32_t {
    eTitle = 0,
    eHeader = 1,
    eBody = 2,
    eHeader2 = 3,
    eBody2 = 4,
    eHeader3 = 5,
    eBody3 = 6,
    eTips = 7,
    eImage = 8,
    eMainTitle = 9,
    eAboveHeader = 10,
};

inline constexpr std::array<std::string_view, 11> TUTORIAL_TEXT_NAMES = {
    "title", "header", "body", "header2", "body2", "header3", "body3", "tips", "image", "maintitle", "above-header",
};

extern const tsl::robin_map<TutorialTextKind, std::string> TUTORIAL_TEXT_TO_NAME;
extern const tsl::robin_map<std::string, TutorialTextKind> TUTORIAL_NAME_TO_TEXT;
extern const tsl::robin_map<TutorialTextKind, TutorialTextKind> TUTORIAL_TEXT_TO_TEXT;

// --- Easing names -------------------------------------------------------------------------

// The value of each curve is the index of its name in EASING_NAMES.
enum class Easing : int32_t {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    SineEaseIn, SineEaseOut, SineEaseInOut,
    CircularEaseIn, CircularEaseOut, CircularEaseInOut,
    ExponentialEaseIn, ExponentialEaseOut, ExponentialEaseInOut,
    ElasticEaseIn, ElasticEaseOut, ElasticEaseInOut,
    BackEaseIn, BackEaseOut, BackEaseInOut,
    BounceEaseIn, BounceEaseOut, BounceEaseInOut,
};

inline constexpr std::array<std::string_view, 31> EASING_NAMES = {
    "Linear",
    "InQuad", "OutQuad", "InOutQuad",
    "InCubic", "OutCubic", "InOutCubic",
    "InQuart", "OutQuart", "InOutQuart",
    "InQuint", "OutQuint", "InOutQuint",
    "SineEaseIn", "SineEaseOut", "SineEaseInOut",
    "CircularEaseIn", "CircularEaseOut", "CircularEaseInOut",
    "ExponentialEaseIn", "ExponentialEaseOut", "ExponentialEaseInOut",
    "ElasticEaseIn", "ElasticEaseOut", "ElasticEaseInOut",
    "BackEaseIn", "BackEaseOut", "BackEaseInOut",
    "BounceEaseIn", "BounceEaseOut", "BounceEaseInOut",
};
static_assert(static_cast<size_t>(Easing::BounceEaseInOut) + 1 == EASING_NAMES.size());

// The curve whose name equals the text exactly (case included); Linear for any other text.
Easing EasingFromName(std::string_view name);

// --- Tutorial switch actions --------------------------------------------------------------

enum class TutorialSwitchAction : int32_t {
    SwitchOn = 1,
    SwitchOff = 2,
};

extern const tsl::robin_map<TutorialSwitchAction, std::string> SWITCH_ACTION_TO_NAME;
extern const tsl::robin_map<std::string, TutorialSwitchAction> SWITCH_NAME_TO_ACTION;

// --- Reserved device names ----------------------------------------------------------------

extern const tsl::robin_set<std::string> RESERVED_FILE_NAMES;

// Whether the whole name, upper-cased, is a reserved device name (nothing trimmed, no
// extension removed: "CON.txt" is not reserved).
bool IsReservedFileName(std::string_view name);

// --- Product web-address keys -------------------------------------------------------------

inline constexpr char RESOURCES_URL_KEY[] = "ResourcesUrl";
inline constexpr char FAQ_URL_KEY[] = "FAQUrl";
inline constexpr char BUY_PRODUCT_URL_KEY[] = "BuyProductUrl";

// --- Legacy playlist import names ---------------------------------------------------------

inline constexpr char LEGACY_USER_FOLDER[] = "User";
inline constexpr char LEGACY_PLAYLIST_FOLDER[] = "Playlist";
inline constexpr char LEGACY_PLAYLISTS_FOLDER[] = "Playlists";
inline constexpr char LEGACY_CONCERT_FILE[] = "plugin.concert.xml";
inline constexpr char PLAYLIST_BACKUP_ARCHIVE[] = "PlaylistBackup.zip";
inline constexpr char PROJECTS_BACKUP_ARCHIVE[] = "ProjectsBackup.zip";
inline constexpr char LEGACY_PLAYLIST_TAG[] = "playlist";
inline constexpr char LEGACY_PRESET_TAG[] = "preset";
inline constexpr char LEGACY_PATH_KEY[] = "path";
inline constexpr char LEGACY_NOTES_KEY[] = "notes";
inline constexpr char LEGACY_NAME_KEY[] = "name";
inline constexpr char LEGACY_PROJECTS_FOLDER[] = "projects";
inline constexpr char LEGACY_PLAYLIST_EXTENSION[] = ".vplst";
inline constexpr char LEGACY_CONCERT_EXTENSION[] = ".shconcert";
inline constexpr char LEGACY_PROJECT_INFO_FILE[] = "project_info.xml";

// --- Tag and playlist file keys -----------------------------------------------------------

inline constexpr char JSON_KEY_VERSION[] = "version";
inline constexpr char JSON_KEY_NAME[] = "name";
inline constexpr char JSON_KEY_DISPLAY_NAME[] = "display_name";
inline constexpr char JSON_KEY_PATH[] = "path";
inline constexpr char JSON_KEY_IDX[] = "idx";
inline constexpr char JSON_KEY_UUID[] = "uuid";
inline constexpr char JSON_KEY_COLOR[] = "color";
inline constexpr char JSON_KEY_SHOW_IN_MENU[] = "show_in_menu";
inline constexpr char JSON_KEY_DATE_ADDED[] = "date_added";
inline constexpr char JSON_KEY_INSTRUMENT[] = "instrument";
inline constexpr char JSON_KEY_PRESETS[] = "presets";
inline constexpr char JSON_KEY_SONGS[] = "songs";
inline constexpr char JSON_KEY_IS_PREVIEW[] = "is_preview";

// --- Multi-column browser names -----------------------------------------------------------

inline constexpr std::array<std::string_view, 5> BROWSER_SELECTION_NAMES = {
    "selected-item", "pre-selected-item", "selected-item-name", "pre-selected-item-name", "legacy-activated",
};
inline constexpr char LEGACY_ITEM_ID[] = "##LEGACY";
inline constexpr char ROOT_ITEM_ID[] = "##ROOT";

// --- MIDI note names ----------------------------------------------------------------------

// "C-2" for note 0 through "C3" for 60 to "G8" for 127.
extern const std::array<std::string, 128> MIDI_NOTE_NAMES;

// The note's name for 0 to 127; the empty text for any other number.
std::string GetMidiNoteName(int note);

} // namespace Volmane
