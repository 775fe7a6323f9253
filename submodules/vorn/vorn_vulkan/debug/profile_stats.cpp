// Zones of a frame as both profilers open them, and their folding into
// running statistics: an exponentially smoothed mean and variance per zone,
// matched across frames by name and depth. A zone missing from a frame loses
// its history; the statistics keep the order of the zones of the frame
// folded last.
#include "profiler.h"

#include <cstdio>
#include <cstring>

void vorn__start_profile_zone(vorn_profile_zone *zone, u32 depth, u32 queue_type, const char *format, va_list args) {
    if (vsnprintf(zone->name, sizeof zone->name, format ? format : "", args) < 0) zone->name[0] = 0;
    zone->duration = 0.0;
    zone->depth = depth;
    zone->queue_type = queue_type;
}

static bool same_zone(const vorn_profile_stat *stat, const vorn_profile_zone *zone) {
    return stat->depth == zone->depth && strncmp(stat->name, zone->name, VORN_PROFILE_NAME_SIZE) == 0;
}

static void start_stat(vorn_profile_stat *stat, const vorn_profile_zone *zone) {
    memcpy(stat->name, zone->name, VORN_PROFILE_NAME_SIZE);
    stat->name[VORN_PROFILE_NAME_SIZE - 1] = 0;
    stat->mean = zone->duration;
    stat->variance = 0.0;
    stat->queue_type = zone->queue_type;
    stat->depth = zone->depth;
    stat->seen = 1;
}

static void update_stat(vorn_profile_stat *stat, const vorn_profile_zone *zone, f64 alpha) {
    f64 mean = (1.0 - alpha) * stat->mean + alpha * zone->duration;
    f64 deviation = zone->duration - mean;
    stat->mean = mean;
    stat->variance = (1.0 - alpha) * stat->variance + alpha * deviation * deviation;
    stat->queue_type = zone->queue_type;
    stat->seen = 1;
}

// The first statistic from `first` on that matches the zone; `seen_too`
// admits statistics already matched this frame.
static u32 find_stat(const vorn_profile_stat *stats, u32 first, u32 count, const vorn_profile_zone *zone,
                     bool seen_too) {
    for (u32 i = first; i < count; ++i)
        if ((seen_too || !stats[i].seen) && same_zone(&stats[i], zone)) return i;
    return count;
}

static u32 remove_unseen(vorn_profile_stat *stats, u32 count) {
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i)
        if (stats[i].seen) stats[kept++] = stats[i];
    return kept;
}

// Brings the statistics into the frame's zone order.
static void follow_zone_order(vorn_profile_stat *stats, u32 count, const vorn_profile_zone *zones, u32 zone_count) {
    for (u32 k = 0; k < count && k < zone_count; ++k) {
        u32 found = find_stat(stats, k, count, &zones[k], true);
        if (found == count || found == k) continue;
        vorn_profile_stat swap = stats[k];
        stats[k] = stats[found];
        stats[found] = swap;
    }
}

u32 vorn__fold_profile_zones(vorn_profile_stat *stats, u32 stat_count, const vorn_profile_zone *zones,
                             u32 zone_count, f64 alpha) {
    if (!stats) return 0;
    if (stat_count > VORN_PROFILE_MAX_ZONES) stat_count = VORN_PROFILE_MAX_ZONES;
    for (u32 i = 0; i < stat_count; ++i) stats[i].seen = 0;
    for (u32 z = 0; zones && z < zone_count; ++z) {
        u32 found = find_stat(stats, 0, stat_count, &zones[z], false);
        if (found < stat_count) {
            update_stat(&stats[found], &zones[z], alpha);
            continue;
        }
        // A full table gives its last entry to the new zone.
        if (stat_count == VORN_PROFILE_MAX_ZONES) stat_count -= 1;
        start_stat(&stats[stat_count++], &zones[z]);
    }
    stat_count = remove_unseen(stats, stat_count);
    if (zones) follow_zone_order(stats, stat_count, zones, zone_count);
    return stat_count;
}

f64 vorn__profile_frame_total(const vorn_profile_zone *zones, u32 count) {
    if (!zones || !count) return 0.0;
    u32 outermost = zones[0].depth;
    for (u32 i = 1; i < count; ++i)
        if (zones[i].depth < outermost) outermost = zones[i].depth;
    f64 total = 0.0;
    for (u32 i = 0; i < count; ++i)
        if (zones[i].depth == outermost && zones[i].duration > 0.0) total += zones[i].duration;
    return total;
}

f64 vorn__smooth_profile_total(f64 smoothed, f64 total, f64 alpha) {
    if (smoothed == 0.0) return total;
    return (1.0 - alpha) * smoothed + alpha * total;
}
