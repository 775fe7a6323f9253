// The help pages: the index built at start-up, the navigation history and
// the keyword search of the Help window.
#include <cstring>

#include "editor/help/help_images.h"
#include "editor/help/help_index.h"
#include "editor/shell/editor.h"
#include "render/resources/resource_package.h"

namespace fyr_editor {

namespace {

// Pages live in a map under the hash of their page key, while a group holds only the hashes of its
// pages, so searching and resetting go group by group and look each page up. BuildHelpIndex fills
// both and has to run first; FreeHelp releases them along with the streams the pages own. Opening
// a page or searching only sets flags, which the Help window reads when it draws the tree. The
// history is a list of the same hashes, and OpenHelpPage leaves it alone: its callers record the
// visit or move the position.
constexpr u32 kShortestSearch = 3;  // characters

HelpGroup *GroupAt(fyr_vector *groups, i32 index) {
    return index >= 0 && (u32)index < groups->count ? fyr__vector_at<HelpGroup>(groups, (u32)index) : nullptr;
}

// Whether `needle` (`needle_length` bytes) occurs in the first
// `haystack_length` bytes of `haystack`.
bool Contains(const char *haystack, u32 haystack_length, const char *needle, u32 needle_length) {
    if (needle_length == 0) return true;
    // The limit is tested by adding to start, because haystack_length - needle_length would wrap
    // for a needle longer than the haystack. Looking for "rate" in "spawn rate" (10 bytes) tries
    // starts 0 to 6 and matches at 6.
    for (u32 start = 0; start + needle_length <= haystack_length; ++start)
        if (memcmp(haystack + start, needle, needle_length) == 0) return true;
    return false;
}

}  // namespace

// The record is copied first and then changed in place, so source and destination may be the same,
// as they are for the search text. Only the bytes A to Z change; the bytes of multi-byte UTF-8
// characters stay as they are.
void ToLowerCopy(const fyr_str256 *source, fyr_str256 *destination) {
    *destination = *source;
    const u32 length = destination->length < sizeof(destination->data) ? destination->length : sizeof(destination->data);
    for (u32 i = 0; i < length; ++i) {
        char &c = destination->data[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    }
}

void Editor::BuildHelpIndex() {
    u32 group_count = 0;
    const HelpIndexGroup *groups = HelpIndexGroups(&group_count);
    for (u32 g = 0; g < group_count; ++g) {
        HelpGroup group = {};
        fyr__str_init(&group.name, groups[g].name);
        // The group must be in the list before its pages load, since LoadHelpPage finds it by
        // index and gives up without it. Using g as that index relies on help_groups being empty
        // at the start.
        fyr__vector_push_back<HelpGroup>(&help_groups, group);
        for (u32 p = 0; p < groups[g].page_count; ++p) {
            const HelpIndexPage &page = groups[g].pages[p];
            LoadHelpPage(page.title, page.key, (i32)g, page.keywords, page.file);
        }
    }
    help_history_position = 0;
    help_any_group_open = 0;
    // The About page belongs to no group.
    fyr_stream *about = fyr__create_stream();
    if (about && ReadResourceFile(kAboutPageEntry, nullptr, about) && about->size > 0) {
        HelpPage page = {};
        fyr__str_init(&page.title, "");
        fyr__str_init(&page.keywords, "");
        // The page takes over the stream here, and FreeHelp releases it; a stream that got no
        // content is freed below instead.
        page.content = about;
        fyr__storage_map_insert<HelpPage>(&help_pages, fyr__storage_map_key(kAboutPageKey), page);
    } else if (about) {
        fyr__free_stream(about);
    }
}

bool Editor::LoadHelpPage(const char *title, const char *key, i32 group, const char *keywords, const char *file) {
    HelpGroup *help_group = GroupAt(&help_groups, group);
    if (!help_group || !key || !file) return false;
    char entry[256];
    snprintf(entry, sizeof(entry), "docs/%s", file);
    fyr_stream *content = fyr__create_stream();
    if (!content) return false;
    // An empty file counts as a failure, so a page in the map has content to draw.
    if (!ReadResourceFile(entry, nullptr, content) || content->size == 0) {
        fyr__free_stream(content);
        return false;
    }
    const u64 hash = fyr__storage_map_key(key);
    // A page loaded again replaces the old one.
    if (HelpPage *old = fyr__storage_map_get<HelpPage>(&help_pages, hash)) fyr__free_stream(old->content);
    HelpPage page = {};
    fyr__str_init(&page.title, title ? title : "");
    fyr__str_init(&page.keywords, keywords ? keywords : "");
    page.content = content;
    page.group_index = group;
    fyr__storage_map_insert<HelpPage>(&help_pages, hash, page);
    fyr__vector_push_back<u64>(&help_group->page_keys, hash);
    return true;
}

// Adding from the middle drops the entries ahead: {0, A, B} at position 1 becomes {0, A, C} at
// position 2 when C is added. The first call puts the home entry in front, so Back has somewhere
// to go, and a key equal to the current entry adds nothing.
void Editor::AddToHelpHistory(u64 key) {
    if (help_history.count == 0) fyr__vector_push_back<u64>(&help_history, 0);
    else if (help_history_position + 1 < help_history.count) help_history.count = help_history_position + 1;
    if (*fyr__vector_at<u64>(&help_history, help_history.count - 1) == key) return;
    fyr__vector_push_back<u64>(&help_history, key);
    help_history_position = help_history.count - 1;
}

void Editor::ResetHelpTreeFlags() {
    for (u32 g = 0; g < help_groups.count; ++g) {
        HelpGroup *group = fyr__vector_at<HelpGroup>(&help_groups, g);
        group->open = 0;
        for (u32 p = 0; p < group->page_keys.count; ++p)
            if (HelpPage *page = fyr__storage_map_get<HelpPage>(&help_pages, *fyr__vector_at<u64>(&group->page_keys, p)))
                page->open = 0;
    }
}

void Editor::OpenHelpPage(u64 key) {
    HelpPage *page = key ? fyr__storage_map_get<HelpPage>(&help_pages, key) : nullptr;
    // Key 0, the home entry, ends up here as well as an unknown key, so going back to home closes
    // the whole tree.
    if (!page) return ResetHelpTreeFlags();
    page->open = 1;
    page->scroll_to = 1;
    if (HelpGroup *group = GroupAt(&help_groups, page->group_index)) group->open = 1;
}

void Editor::SearchHelp() {
    ResetHelpTreeFlags();
    const u32 length = (u32)strnlen(help_search_text, sizeof(help_search_text));
    if (length < kShortestSearch) return;
    fyr_str256 search = {}, keywords = {};
    fyr__str_init(&search, "");
    memcpy(search.data, help_search_text, length);
    search.data[length] = 0;
    // The stored length counts the terminator, so five typed letters give 6, while Contains is
    // passed the plain 5.
    search.length = length + 1;
    ToLowerCopy(&search, &search);
    for (u32 g = 0; g < help_groups.count; ++g) {
        HelpGroup *group = fyr__vector_at<HelpGroup>(&help_groups, g);
        for (u32 p = 0; p < group->page_keys.count; ++p) {
            HelpPage *page = fyr__storage_map_get<HelpPage>(&help_pages, *fyr__vector_at<u64>(&group->page_keys, p));
            if (!page) continue;
            ToLowerCopy(&page->keywords, &keywords);
            if (!Contains(keywords.data, fyr__str_text_length(&keywords), search.data, length)) continue;
            page->open = 1;
            group->open = 1;
        }
    }
}

void Editor::FreeHelp() {
    // The streams are reachable only through the map, so they go before it; the key lists of the
    // groups go before help_groups for the same reason.
    for (u32 i = 0; i < fyr__storage_map_size(&help_pages); ++i)
        fyr__free_stream(fyr__storage_map_at<HelpPage>(&help_pages, i)->content);
    fyr__storage_map_free(&help_pages);
    for (u32 g = 0; g < help_groups.count; ++g) fyr__vector_free(&fyr__vector_at<HelpGroup>(&help_groups, g)->page_keys);
    fyr__vector_free(&help_groups);
    fyr__vector_free(&help_history);
    help_history_position = 0;
    for (u32 i = 0; i < fyr__storage_map_size(&help_images); ++i) {
        HelpImage *image = *fyr__storage_map_at<HelpImage *>(&help_images, i);
        // The images themselves went with the device (FreeHelpImages).
        delete image;
    }
    fyr__storage_map_free(&help_images);
}

}  // namespace fyr_editor
