// Stages: creation, settings, clearing, releasing and freeing, the slot rule
// of effect states, particle bank recycling, path copy blocks and advance
// requests.
#include "sparkweave/simulation/stage.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>

#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"

// Numbers stages in creation order (the update thread's name uses it).
static std::atomic<u32> fyr__stage_counter{0};

// ---------------------------------------------------------------------------
// Creation settings

fyr_stage_info *fyr_CreateStageInfo(fyr_stage_info *info, i32 mode) {
    // Null in gives null out, with nothing written. Otherwise the whole struct is zeroed first, so
    // a setting not assigned below reads as 0 and only nonzero defaults need a line here.
    if (!info) return nullptr;
    memset(info, 0, sizeof(*info));
    info->frame_length = FYR_STAGE_DEFAULT_FRAME_LENGTH;
    info->max_sprites_per_layer = FYR_STAGE_DEFAULT_MAX_SPRITES;
    info->max_effects = FYR_STAGE_DEFAULT_MAX_EFFECTS;
    info->max_ribbon_segments = FYR_STAGE_DEFAULT_MAX_RIBBON_SEGMENTS;
    info->max_ribbons = FYR_STAGE_DEFAULT_MAX_RIBBONS;
    info->ribbon_subdivisions = FYR_STAGE_DEFAULT_RIBBON_SUBDIVISIONS;
    info->control_job_size = FYR_STAGE_DEFAULT_CONTROL_JOB_SIZE;
    info->reserved_count = 3;
    info->double_buffered_sprites = 1;
    info->grow_sprite_buffers = 1;
    // Mode 1 turns on both this byte and effect sorting; every other mode value leaves both at 0.
    info->option_byte = mode == 1 ? 1 : 0;
    info->sort_effects = mode == 1 ? 1 : 0;
    return info;
}

// ---------------------------------------------------------------------------
// Registry

static void fyr__register_stage(fyr_stage *stage) {
    // Without a global store the stage simply stays unregistered and creation goes on. The key is
    // the stage's own address, so one stage takes one entry, and fyr__unregister_stage can find it
    // from the pointer alone.
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return;
    fyr__spin_lock(&store->object_registry_lock);
    fyr__storage_map_insert<fyr_stage *>(&store->stage_registry, (u64)(uintptr_t)stage, stage);
    fyr__spin_unlock(&store->object_registry_lock);
}

// Counterpart of fyr__register_stage, called by fyr_FreeStage while the stage's memory still
// exists. It has to come before that memory is returned, since the registry would otherwise hold a
// pointer to a freed block.
static void fyr__unregister_stage(fyr_stage *stage) {
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return;
    fyr__spin_lock(&store->object_registry_lock);
    fyr__storage_map_remove(&store->stage_registry, (u64)(uintptr_t)stage);
    fyr__spin_unlock(&store->object_registry_lock);
}

// ---------------------------------------------------------------------------
// Creation

// The control job size must be a multiple of four (kernels walk whole groups
// of four and jobs must not share a group) and not 0.
static u32 fyr__valid_control_job_size(u32 size) {
    // Rounds up to the next multiple of four: 0 to 3 give 4, 5 gives 8, 8 stays 8. The upper limit
    // is itself a multiple of four and keeps the addition from wrapping: 0xFFFFFFFF + 3 would wrap
    // to 2 and round down to 0, the one value the rule forbids.
    if (size < 4) return 4;
    if (size > 0x40000000u) size = 0x40000000u;
    return (size + 3u) & ~3u;
}

// Both generators get the same seed, so setting a seed restarts the two together. Seed 0 is
// replaced by 0xFFFFFFFF, so passing 0 and passing 0xFFFFFFFF give the same sequences.
static void fyr__seed_stage_states(fyr_stage *stage, u64 seed) {
    if (seed == 0) seed = 0xFFFFFFFFull;
    fyr_SeedRandom(&stage->random, seed);
    fyr_SeedRandom(&stage->update_random, seed);
}

// Sets up the state arrays at their full size. At least one element is allocated even for capacity
// 0, so a null data pointer afterwards means that an allocation failed, which is what
// fyr_CreateStage tests. The recorded capacity stays 0 in that case, so fyr__new_effect_state
// still hands out nothing.
static void fyr__init_state_arrays(fyr_stage *stage, u32 capacity) {
    const u32 n = capacity ? capacity : 1;
    stage->effect_states = {0, capacity, 16, 0, nullptr};
    stage->emitter_states = {0, capacity, 16, 0, nullptr};
    stage->ribbon_emitter_states = {0, capacity, 16, 0, nullptr};
    stage->effect_states.data = (fyr_effect_state *)fyr__allocate_aligned((u64)n * sizeof(fyr_effect_state), 16);
    stage->emitter_states.data = (fyr_emitter_state *)fyr__allocate_aligned((u64)n * sizeof(fyr_emitter_state), 16);
    stage->ribbon_emitter_states.data =
        (fyr_ribbon_emitter_state *)fyr__allocate_aligned((u64)n * sizeof(fyr_ribbon_emitter_state), 16);
    // A failed allocation is only skipped here, not reported. The caller has to look at the three
    // data pointers once initialization is over.
    if (stage->effect_states.data) memset(stage->effect_states.data, 0, (u64)n * sizeof(fyr_effect_state));
    if (stage->emitter_states.data) memset(stage->emitter_states.data, 0, (u64)n * sizeof(fyr_emitter_state));
    if (stage->ribbon_emitter_states.data)
        memset(stage->ribbon_emitter_states.data, 0, (u64)n * sizeof(fyr_ribbon_emitter_state));
}

// Fills in a stage whose memory is already zeroed and whose locks are constructed, as
// fyr_CreateStage does before calling it. It returns no status. The sprite limit and the option
// byte are ignored here; fyr_CreateStage itself stores the limit per layer and keeps both values
// in the copied settings.
void fyr__init_stage(fyr_stage *stage, u32 max_sprites_per_layer, u32 max_effects, u8 double_buffered,
                     u8 grow_sprites, u8 option_byte, u32 control_job_size) {
    (void)max_sprites_per_layer;
    (void)option_byte;
    stage->current_buffer = 0;
    stage->sprite_buffer = 0;
    stage->ribbon_count = 0;
    stage->ribbon_counter = 0;
    stage->maximum_step = FYR_STAGE_MAXIMUM_STEP;
    // The default seed is the platform counter in milliseconds, cut to 32 bits, so two stages made
    // within the same millisecond start with equal seeds. Code that needs a repeatable run calls
    // fyr_SetStageSeed afterwards.
    const u64 clock_ms = (u64)(u32)(fyr__platform_counter() * 1000ull / fyr__platform_frequency());
    fyr__seed_stage_states(stage, clock_ms);
    stage->effect_capacity = max_effects;
    stage->control_job_size = fyr__valid_control_job_size(control_job_size);
    memset(&stage->work_queue, 0, sizeof(stage->work_queue));
    fyr__bucket_array_init(&stage->particle_arrays, 32);
    fyr__bucket_array_init(&stage->spawn_location_arrays, 8);
    stage->spawn_location_lock = 0;
    // This assigns the whole flag word instead of adding bits, so any flag set earlier is lost.
    // That is why fyr_CreateStage adds the sort flag after this function has returned.
    stage->flags = (double_buffered ? FYR_STAGE_DOUBLE_BUFFERED : 0u) | (grow_sprites ? FYR_STAGE_GROW_SPRITES : 0u);

    // One entry per possible effect is reserved in both buffered lists and in the work lists
    // below, so filling them up to max_effects entries does not need to grow them.
    fyr__vector_reserve<fyr_effect_list_entry>(&stage->effect_lists[0], max_effects);
    fyr__vector_reserve<fyr_effect_list_entry>(&stage->effect_lists[1], max_effects);
    fyr__vector_reserve<u32>(&stage->control_list, max_effects);
    fyr__vector_reserve<u64>(&stage->free_effect_states, max_effects);
    fyr__init_state_arrays(stage, max_effects);
    fyr__vector_reserve<fyr_spawn_work_entry>(&stage->spawn_work, max_effects);
    fyr__vector_reserve<fyr_control_work_entry>(&stage->control_work, max_effects);
    fyr__vector_reserve<fyr_ribbon_bucket_job>(&stage->ribbon_bucket_work, max_effects);
    fyr__vector_reserve<fyr_age_work_entry>(&stage->age_work, max_effects);

    // Element types of the remaining vectors, so that untyped users see them.
    fyr__vector_init_untyped(&stage->particle_banks, sizeof(fyr_particle_bank), 0);
    fyr__vector_init_untyped(&stage->spawn_location_banks, sizeof(fyr_soa_buffer), 0);
    fyr__vector_init_untyped(&stage->ribbon_records, sizeof(fyr_ribbon_emitter_record), 16);
    for (u32 b = 0; b < 2; ++b)
        for (u32 l = 0; l < 4; ++l) fyr__vector_init_untyped(&stage->layer_sprite_buffers[b][l], sizeof(fyr_sprite_instance), 16);
}

fyr_stage *fyr_CreateStage(const fyr_stage_info *info) {
    fyr_stage_info defaults;
    // With no settings given, the mode 0 defaults are built in a local struct. It lives until this
    // function returns, which is enough because the stage keeps a copy of the settings and not the
    // pointer.
    if (!info) info = fyr_CreateStageInfo(&defaults, 0);
    fyr_stage *stage = (fyr_stage *)fyr__allocate_aligned(sizeof(fyr_stage), 16);
    if (!stage) return nullptr;
    // Zeroing must come before the locks are constructed, as it would otherwise overwrite live
    // mutexes and condition variables. The memory comes from a raw allocation, so no constructor
    // has run, and each of these members needs its own placement new here and its own destructor
    // call in fyr_FreeStage.
    memset((void *)stage, 0, sizeof(fyr_stage));
    new (&stage->slot_lock) std::mutex();
    new (&stage->data_lock) std::mutex();
    new (&stage->update_lock) std::mutex();
    new (&stage->update_done) std::condition_variable();
    new (&stage->update_requested) std::condition_variable();

    stage->tag = FYR_OBJECT_TAG(fyr_object_kind_stage);
    // fetch_add returns the value before the addition, so the first stage gets number 0 and stages
    // created at the same time on several threads still get different numbers.
    stage->stage_number = fyr__stage_counter.fetch_add(1);
    stage->info = *info;
    // A warm-up tick of 0 ms (or less, or not a number) would never reach its target.
    if (!(stage->info.frame_length > 0.0)) stage->info.frame_length = FYR_STAGE_DEFAULT_FRAME_LENGTH;
    // The stored settings show the rounded job size, the same value fyr__init_stage derives again
    // from the unrounded one. A request of 10 therefore reads back as 12 in both places.
    stage->info.control_job_size = fyr__valid_control_job_size(info->control_job_size);
    stage->frame_length = stage->info.frame_length;

    fyr__init_stage(stage, info->max_sprites_per_layer, info->max_effects, info->double_buffered_sprites,
                    info->grow_sprite_buffers, info->option_byte, info->control_job_size);
    if (info->sort_effects) stage->flags |= FYR_STAGE_SORT_EFFECTS;
    for (u32 l = 0; l < 4; ++l) stage->layer_capacity[l] = info->max_sprites_per_layer;

    fyr__vector_init_untyped(&stage->sprites, sizeof(fyr_sprite_instance), 16);
    // Rounds down to a group of four and adds one whole group, so there is room beyond the limit
    // even when it is a multiple of four: 10 gives 12, 8 gives 12, 100 gives 104. Limits below 4
    // give 4 and are raised to the minimum of 8.
    u32 sprite_reserve = (info->max_sprites_per_layer & ~3u) + 4u;
    if (sprite_reserve < 8) sprite_reserve = 8;
    fyr__vector_reserve_untyped(&stage->sprites, sprite_reserve);

    fyr__free_particle_banks(stage);

    // The three state arrays are tested together, after all other setup. By then the tag, the
    // locks and the vectors are in the state fyr_FreeStage expects, so the failure path can use
    // the normal teardown instead of having its own.
    if (!stage->effect_states.data || !stage->emitter_states.data || !stage->ribbon_emitter_states.data) {
        // Not even the state arrays fit: nothing half-made is handed out.
        stage->tag = FYR_OBJECT_TAG(fyr_object_kind_stage);
        fyr__register_stage(stage);
        fyr_FreeStage(stage);
        return nullptr;
    }
    fyr__register_stage(stage);
    return stage;
}

// ---------------------------------------------------------------------------
// Waits

bool fyr__spin_for_stage_request(const fyr_stage *stage, u8 value) {
    // Busy-waits for at most about 200 microseconds until the pending request has the wanted
    // value. False means the time ran out, and the caller then has to wait in another way. True is
    // also returned when a stop was requested, so a caller must check thread_stop before it takes
    // true to mean that pending matches.
    const auto spin_end = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    for (u32 round = 1;; ++round) {
        if (fyr__load_stage_request(stage->pending) == value || fyr__load_stage_request(stage->thread_stop)) return true;
#if defined(__x86_64__) || defined(__i386__)
        // Tells the processor that this is a spin loop, which saves power and leaves more of the
        // core to a sibling hardware thread.
        __builtin_ia32_pause();
#endif
        // The clock is read once every 64 rounds, since reading it costs far more than the two
        // loads above. The limit can therefore be overrun by up to 64 rounds.
        if (round % 64 == 0 && std::chrono::steady_clock::now() >= spin_end) return false;
    }
}

// Sleeps until no update is pending. The wait gives up update_lock while asleep, so the updating
// side can take it, and the loop tests the request again after every wake-up because condition
// variables may wake without cause. The lock is dropped on return, so a new update may start right
// afterwards; code that needs the stage to stay idle uses fyr__lock_idle_stage.
void fyr__wait_for_stage_update(fyr_stage *stage) {
    std::unique_lock<std::mutex> lock(stage->update_lock);
    while (fyr__load_stage_request(stage->pending)) stage->update_done.wait(lock);
}

// The same wait for a caller that already owns update_lock through the given lock. The lock is
// held again on return, so the idle state seen by the last test lasts as long as the caller keeps
// it.
void fyr__wait_for_stage_update_locked(fyr_stage *stage, std::unique_lock<std::mutex> &lock) {
    while (fyr__load_stage_request(stage->pending)) stage->update_done.wait(lock);
}

// Another thread holds the stage in exclusive use. Read under the update lock.
static bool fyr__held_by_other_thread(const fyr_stage *stage, u64 self) {
    // The thread id means something only while the exclusive flag is set, so the flag is tested
    // first. The thread that holds the stage itself is not refused and may go on to clear or free
    // it.
    return (fyr__load_stage_flags(stage) & FYR_STAGE_EXCLUSIVE) && stage->exclusive_thread != self;
}

// Gets the stage with no update pending and no other thread holding it. On true, the lock is owned
// by the caller and keeps the stage in that state until it is released. On false, which can happen
// only when wait_for_access is false, the lock has been released and the stage must not be
// touched.
bool fyr__lock_idle_stage(fyr_stage *stage, std::unique_lock<std::mutex> &lock, bool wait_for_access) {
    const u64 self = fyr__platform_thread_id();
    lock = std::unique_lock<std::mutex>(stage->update_lock);
    for (;;) {
        // A held stage is refused before the wait, so that the caller does
        // not block behind the recorder's update; and again after it, since
        // the recorder may have taken the stage while this thread slept.
        if (!fyr__held_by_other_thread(stage, self)) {
            fyr__wait_for_stage_update_locked(stage, lock);
            if (!fyr__held_by_other_thread(stage, self)) return true;
        }
        // The lock must be open during the sleep, because the thread holding the stage may need it
        // to finish. After a millisecond everything is checked from the start, as both the holder
        // and the pending state may have changed.
        lock.unlock();
        if (!wait_for_access) return false;
        fyr__platform_sleep_ms(1);
        lock.lock();
    }
}

void fyr_WaitForStageUpdate(fyr_stage *stage) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return;
    fyr__wait_for_stage_update(stage);
}

// ---------------------------------------------------------------------------
// Particle banks

void fyr__reset_new_particle_slots(fyr_soa_buffer *bank, u32 first_new_slot) {
    // Gives the slots from first_new_slot up to the capacity, not just up to the count, their
    // starting values, so a slot taken into use later does not show whatever the allocation
    // contained. Slots below first_new_slot keep their particles. A bank with no arrays attached,
    // or without an age array, is left as it is.
    fyr_particle_soa *arrays = (fyr_particle_soa *)bank->user_data;
    if (!arrays || !arrays->age) return;
    for (u32 s = first_new_slot; s < bank->capacity; ++s) {
        arrays->age[s] = 1.0f;
        arrays->inverse_max_age[s] = 1.0f;
        arrays->flags[s] = 0;
    }
}

// The list of cached bank indices under a descriptor uid, created when missing.
static fyr_vector *fyr__free_bank_list(fyr_storage_map *map, u32 uid) {
    // Returns a pointer into the map's own storage. Use it at once and do not keep it across
    // another insertion, which may move the entries. A null result means that the insertion gave
    // no entry, and both callers check for it.
    fyr_vector *list = fyr__storage_map_get<fyr_vector>(map, uid);
    if (list) return list;
    fyr_vector empty = {};
    fyr__vector_init_untyped(&empty, sizeof(u32), 0);
    return fyr__storage_map_insert<fyr_vector>(map, uid, empty);
}

// Files the emitter's bank under its descriptor's uid, so that it can be found again for an
// emitter with the same descriptor. The emitter keeps its bank index, so a second call for the
// same emitter would list one bank twice; call it once per emitter. The particle count is not
// reset here; fyr__clear_particle_banks does that beforehand.
void fyr__free_particle_bank(fyr_stage *stage, u32 emitter_index) {
    fyr_emitter_state *e = fyr__get_emitter_state(stage, emitter_index);
    if (e->particle_bank_index == FYR_INVALID_INDEX || !e->descriptor) return;
    fyr_vector *list = fyr__free_bank_list(&stage->free_particle_banks, e->descriptor->uid);
    if (list) fyr__vector_push_back<u32>(list, e->particle_bank_index);
}

void fyr__free_spawn_location_bank(fyr_stage *stage, u32 emitter_index) {
    fyr_emitter_state *e = fyr__get_emitter_state(stage, emitter_index);
    // Only the source returns its bank: an Other Emitter spawner names its
    // source's bank, and returning that one too would hand one bank to two
    // later emitters.
    if (e->spawn_location_index == FYR_INVALID_INDEX || !e->descriptor) return;
    if (!(e->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE)) return;
    fyr_vector *list = fyr__free_bank_list(&stage->free_spawn_location_banks, e->descriptor->uid);
    if (list) fyr__vector_push_back<u32>(list, e->spawn_location_index);
    // The bank goes back empty but keeps its buffer, so its next user starts at count 0 without a
    // new allocation.
    fyr__get_spawn_location_bank(stage, e->spawn_location_index)->count = 0;
}

// The buffers are freed first, because the vector that leads to them goes next. The list of free
// headers holds indices into that vector and would point at nothing afterwards, so it is dropped
// as well.
void fyr__free_particle_banks(fyr_stage *stage) {
    for (u32 i = 0; i < stage->particle_banks.count; ++i) fyr__soa_buffer_free(&fyr__get_particle_bank(stage, i)->buffer);
    fyr__vector_free(&stage->particle_banks);
    fyr__bucket_array_free(&stage->particle_arrays);
    fyr__vector_free(&stage->free_particle_bank_headers);
}

void fyr__free_spawn_location_banks(fyr_stage *stage) {
    for (u32 i = 0; i < stage->spawn_location_banks.count; ++i)
        fyr__soa_buffer_free(fyr__get_spawn_location_bank(stage, i));
    fyr__vector_free(&stage->spawn_location_banks);
    // The spin lock covers just the shared array of spawn location arrays, not the banks or the
    // header list. Callers must already have the stage idle.
    fyr__spin_lock(&stage->spawn_location_lock);
    fyr__bucket_array_free(&stage->spawn_location_arrays);
    fyr__spin_unlock(&stage->spawn_location_lock);
    fyr__vector_free(&stage->free_spawn_location_headers);
}

// Adapts fyr__vector_free to the untyped callback that clearing a map takes.
static void fyr__free_vector_value(void *value) { fyr__vector_free((fyr_vector *)value); }

// Frees a free-bank map with the lists it holds.
static void fyr__free_bank_map(fyr_storage_map *map) {
    // Each list owns memory of its own, so the clearing pass frees the lists through the callback
    // before the map's storage is released.
    fyr__storage_map_clear(map, fyr__free_vector_value);
    fyr__storage_map_free(map);
}

// ---------------------------------------------------------------------------
// Path copy blocks

u32 fyr__add_path_copy_block(fyr_stage *stage, u32 count) {
    // Stores a zeroed block of path copies and returns its slot, which stays valid until the block
    // is freed or the stage is cleared. A count of 0 still allocates one entry, since a null block
    // pointer is what marks a slot as unused. On a failed allocation the result is
    // FYR_INVALID_INDEX and the table is unchanged.
    if (count == 0) count = 1;
    fyr_path_copy *block = (fyr_path_copy *)fyr__allocate((u64)count * sizeof(fyr_path_copy));
    if (!block) return FYR_INVALID_INDEX;
    memset(block, 0, (u64)count * sizeof(fyr_path_copy));
    fyr_path_copy_table *table = &stage->path_copy_blocks;
    // A slot given back earlier is reused first, last returned first, so the table does not grow
    // while there are gaps in it. Such a slot is already below the table's count, so the count
    // stays as it is.
    if (stage->free_path_copy_blocks.count > 0) {
        u32 slot = *fyr__vector_back<u32>(&stage->free_path_copy_blocks);
        --stage->free_path_copy_blocks.count;
        table->blocks[slot] = block;
        return slot;
    }
    fyr__spin_lock(&table->lock);
    // The table is full, so a larger pointer array is filled and put in place of the old one under
    // the lock. The blocks themselves do not move, so pointers to path copies stay valid; a
    // pointer to the array does not.
    if (table->count == table->capacity) {
        u32 capacity = fyr__vector_grow_capacity(table->capacity, table->count + 1);
        fyr_path_copy **blocks = (fyr_path_copy **)fyr__allocate((u64)capacity * sizeof(fyr_path_copy *));
        // The new block has no slot yet, so it would leak if it were not freed here. The old array
        // is still in place and every existing slot keeps working.
        if (!blocks) {
            fyr__spin_unlock(&table->lock);
            fyr_FreeMemory(fyr__get_allocator(), block);
            return FYR_INVALID_INDEX;
        }
        if (table->blocks) {
            memcpy(blocks, table->blocks, (u64)table->count * sizeof(fyr_path_copy *));
            fyr_FreeMemory(fyr__get_allocator(), table->blocks);
        }
        table->blocks = blocks;
        table->capacity = capacity;
    }
    u32 slot = table->count++;
    table->blocks[slot] = block;
    fyr__spin_unlock(&table->lock);
    return slot;
}

void fyr__free_path_copy_block(fyr_stage *stage, u32 slot) {
    fyr_path_copy_table *table = &stage->path_copy_blocks;
    // An index past the end, which includes FYR_INVALID_INDEX, and a slot that is already empty
    // are both ignored. Without the second test, freeing a slot twice would list it twice, and two
    // later blocks would be given the same slot.
    if (slot >= table->count || !table->blocks[slot]) return;
    fyr_FreeMemory(fyr__get_allocator(), table->blocks[slot]);
    table->blocks[slot] = nullptr;
    fyr__vector_push_back<u32>(&stage->free_path_copy_blocks, slot);
}

static void fyr__free_path_copy_blocks(fyr_stage *stage, bool release_table) {
    fyr_path_copy_table *table = &stage->path_copy_blocks;
    for (u32 i = 0; i < table->count; ++i) {
        if (table->blocks[i]) fyr_FreeMemory(fyr__get_allocator(), table->blocks[i]);
        table->blocks[i] = nullptr;
    }
    // With the count at 0, new blocks number their slots from 0 again. The free list has to be
    // emptied along with it, or slot 3, say, could be handed out once from the list and once more
    // when the count reaches it.
    table->count = 0;
    fyr__vector_clear(&stage->free_path_copy_blocks);
    // A plain clear keeps the pointer array and its capacity for the next effects. Freeing the
    // stage passes true and gives them up too.
    if (release_table) {
        fyr_FreeMemory(fyr__get_allocator(), table->blocks);
        table->blocks = nullptr;
        table->capacity = 0;
        fyr__vector_free(&stage->free_path_copy_blocks);
    }
}

// ---------------------------------------------------------------------------
// Effect state slots

u32 fyr__new_effect_state(fyr_stage *stage) {
    // Hands out a state slot, returned ones first, then the next unused one. The array does not
    // grow here, so FYR_INVALID_INDEX means that as many effects as the capacity allows are in
    // use.
    u32 index;
    fyr_effect_state *e;
    if (stage->free_effect_states.count > 0) {
        index = (u32)*fyr__vector_back<u64>(&stage->free_effect_states);
        --stage->free_effect_states.count;
        // A returned slot is not zeroed, since its lists may still own memory that the new effect
        // can use again. Apart from the fields reset below, it still holds the previous effect's
        // values, and the caller has to set what it relies on.
        e = fyr__get_effect_state(stage, index);
    } else if (stage->effect_states.count < stage->effect_states.capacity) {
        index = stage->effect_states.count++;
        e = fyr__get_effect_state(stage, index);
        // Zeroing drops any list pointers found in the slot, so they must own nothing by now. That
        // holds because clearing the stage frees the lists of all states before it sets the count
        // back to 0.
        memset((void *)e, 0, sizeof(*e));
    } else {
        return FYR_INVALID_INDEX;
    }
    // Common reset for new and reused slots. The depth lists of the four layers have just their
    // counts set to 0, in both buffers, which keeps their storage.
    e->first_sprite = -1;
    e->sprite_count = 0;
    for (u32 l = 0; l < 4; ++l) {
        e->depth_list_counts[l] = 0;
        e->depth_list_buffers[l] = 0;
        e->depth_lists[l][0].count = 0;
        e->depth_lists[l][1].count = 0;
    }
    return index;
}

// ---------------------------------------------------------------------------
// Ribbon buckets and GPU groups (their memory)

static void fyr__free_ribbon_bucket(fyr_ribbon_bucket *bucket) {
    fyr__soa_buffer_free(&bucket->ribbon_buffer);
    memset(&bucket->ribbons, 0, sizeof(bucket->ribbons));
    fyr__vector_free(&bucket->segments);
    fyr__vector_free(&bucket->free_slots);
    fyr__vector_free(&bucket->emitter_lists[0]);
    fyr__vector_free(&bucket->emitter_lists[1]);
    fyr__vector_free(&bucket->tick_list);
    fyr__storage_map_free(&bucket->path_map);
    bucket->live_count = 0;
    // High at 0 and low at the largest value form an empty range: the first touched slot becomes
    // both the low and the high end when it is taken in by minimum and maximum. The segment range
    // below works the same way.
    bucket->touched_high = 0;
    bucket->touched_low = 0xFFFFFFFFu;
    bucket->touched_segment_end = 0;
    bucket->touched_segment_first = 0xFFFFFFFFu;
    bucket->tick_ribbon_count = 0;
    bucket->tick_vertex_total = 0;
    bucket->tick_new_ribbons = 0;
}

// Frees what each bucket owns but leaves the entries in the map. The caller must clear or free the
// map afterwards, as it would not free the buckets' contents by itself.
static void fyr__free_ribbon_buckets(fyr_stage *stage) {
    for (u32 i = 0; i < fyr__storage_map_size(&stage->ribbon_buckets); ++i)
        fyr__free_ribbon_bucket(fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i));
}

// Same division of work as for the ribbon buckets: this frees each group's batch list, and the
// caller then clears or frees the vector of groups. In the other order the batch pointers would be
// lost.
static void fyr__free_gpu_group_batches(fyr_stage *stage) {
    for (u32 i = 0; i < stage->gpu_groups.count; ++i)
        fyr__vector_free(&fyr__vector_at<fyr_gpu_group>(&stage->gpu_groups, i)->batches);
}

// Walks the states up to their current counts, so it must run before the counts are set to 0 and
// before the state arrays are freed. Slots that were returned for reuse lie below the count and
// are covered too.
static void fyr__free_state_lists(fyr_stage *stage) {
    for (u32 i = 0; i < stage->effect_states.count; ++i) {
        fyr_effect_state *e = fyr__get_effect_state(stage, i);
        for (u32 l = 0; l < 4; ++l) {
            fyr__vector_free(&e->depth_lists[l][0]);
            fyr__vector_free(&e->depth_lists[l][1]);
        }
        fyr__vector_free(&e->emitter_lists[0]);
        fyr__vector_free(&e->emitter_lists[1]);
    }
    for (u32 i = 0; i < stage->ribbon_emitter_states.count; ++i) {
        fyr_ribbon_emitter_state *r = fyr__get_ribbon_emitter_state(stage, i);
        fyr__vector_free(&r->ribbon_lists[0]);
        fyr__vector_free(&r->ribbon_lists[1]);
    }
}

// ---------------------------------------------------------------------------
// Clearing

// Frees every bank, or, without release, empties them and caches each
// emitter's banks in the free-bank maps for its next instance.
static void fyr__clear_particle_banks(fyr_stage *stage, bool release_memory) {
    // The free-bank maps hold indices into the bank vectors, so they have to go together with the
    // banks. An index left behind would name a bank that no longer exists.
    if (release_memory) {
        fyr__free_particle_banks(stage);
        fyr__free_spawn_location_banks(stage);
        fyr__free_bank_map(&stage->free_particle_banks);
        fyr__free_bank_map(&stage->free_spawn_location_banks);
    } else {
        // Every bank is emptied in place, whether or not a listed effect uses it, and its buffer
        // stays allocated.
        for (u32 i = 0; i < stage->particle_banks.count; ++i) {
            fyr_particle_bank *bank = fyr__get_particle_bank(stage, i);
            bank->buffer.count = 0;
            bank->removed = 0;
        }
        for (u32 i = 0; i < stage->spawn_location_banks.count; ++i) fyr__get_spawn_location_bank(stage, i)->count = 0;
        // The running effects lead to their emitters, and those to their banks. This is why the
        // banks are handled before fyr__clear_stage_lists, which empties these lists and states.
        // Just the current buffer's lists are read, so that an emitter is not returned a second
        // time through the other buffer.
        const fyr_vector *list = &stage->effect_lists[stage->current_buffer & 1];
        for (u32 i = 0; i < list->count; ++i) {
            fyr_effect_state *e = fyr__get_effect_state(stage, fyr__vector_at<fyr_effect_list_entry>(list, i)->effect_index);
            const fyr_vector *emitters = &e->emitter_lists[stage->current_buffer & 1];
            for (u32 k = 0; k < emitters->count; ++k) {
                u32 g = *fyr__vector_at<u32>(emitters, k);
                fyr__free_particle_bank(stage, g);
                fyr__free_spawn_location_bank(stage, g);
            }
            fyr__vector_free(&e->emitter_lists[0]);
            fyr__vector_free(&e->emitter_lists[1]);
        }
    }
}

// Empties the effect lists, the state arrays, the ribbon buckets, the GPU
// groups and the per-tick work lists.
static void fyr__clear_stage_lists(fyr_stage *stage) {
    fyr__vector_clear(&stage->effect_lists[0]);
    fyr__vector_clear(&stage->effect_lists[1]);
    fyr__vector_clear(&stage->control_list);
    // The next three calls free memory owned by elements of the arrays, map and vector that are
    // emptied further down, so they have to stay ahead of the clears and of the counts being set
    // to 0.
    fyr__free_state_lists(stage);
    fyr__free_ribbon_buckets(stage);
    fyr__free_gpu_group_batches(stage);
    fyr__vector_clear(&stage->gpu_groups);
    fyr__vector_clear(&stage->gpu_group_keys);
    stage->last_gpu_group = -1;
    fyr__storage_map_clear(&stage->ribbon_buckets);
    stage->ribbon_buckets.cursor = 0;
    fyr__vector_clear(&stage->ribbon_records);
    // The free lists must be emptied along with the arrays they index. With the counts back at 0,
    // an old entry would hand out a slot that the count will also reach.
    fyr__vector_clear(&stage->free_effect_states);
    fyr__vector_clear(&stage->free_emitter_states);
    fyr__vector_clear(&stage->free_ribbon_records);
    fyr__vector_clear(&stage->free_ribbon_emitter_states);
    fyr__vector_clear(&stage->spawn_work);
    fyr__vector_clear(&stage->ribbon_bucket_work);
    fyr__vector_clear(&stage->control_work);
    fyr__vector_clear(&stage->age_work);
    fyr__vector_clear(&stage->ribbon_control_work);
    fyr__vector_clear(&stage->depth_sort_jobs);
    fyr__vector_clear(&stage->capture_emitters);
    fyr__vector_clear(&stage->spawn_queue);
    fyr__vector_clear(&stage->advance_requests[0]);
    fyr__vector_clear(&stage->advance_requests[1]);
    stage->effect_states.count = 0;
    stage->emitter_states.count = 0;
    stage->ribbon_emitter_states.count = 0;
}

// The clearing itself; the caller holds the stage (fyr__lock_idle_stage).
static void fyr__clear_stage(fyr_stage *stage, bool release_memory) {
    // Banks come first, because caching them follows the effect lists that the next call empties.
    fyr__clear_particle_banks(stage, release_memory);
    fyr__clear_stage_lists(stage);
    // An atomic change of one bit, since other threads may read or change the flag word meanwhile.
    // The remaining flags, such as double buffering and sorting, outlive a clear.
    std::atomic_ref<u32>(stage->flags).fetch_and(~FYR_STAGE_WARMING_UP);
    fyr__free_path_copy_blocks(stage, false);
    stage->sprites.count = 0;
    for (u32 l = 0; l < 4; ++l) {
        stage->layer_sprite_counts[l] = 0;
        stage->layer_sprite_buffers[0][l].count = 0;
        if (stage->flags & FYR_STAGE_DOUBLE_BUFFERED) stage->layer_sprite_buffers[1][l].count = 0;
    }
}

void fyr_ClearParticles(fyr_stage *stage, bool release_memory, i32 unused) {
    (void)unused;
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return;
    // Held until the stage is clear, so that a recorder cannot take the stage
    // half cleared.
    std::unique_lock<std::mutex> lock;
    // With waiting allowed, this returns only once the stage is idle and not held by another
    // thread, so its result needs no check. A pending update is waited for, not cancelled.
    fyr__lock_idle_stage(stage, lock, true);
    fyr__clear_stage(stage, release_memory);
}

void fyr_ReleaseStageMemory(fyr_stage *stage, i32 unused) {
    (void)unused;
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return;
    std::unique_lock<std::mutex> lock;
    fyr__lock_idle_stage(stage, lock, true);
    fyr__clear_stage(stage, true);
    fyr__free_bank_map(&stage->free_particle_banks);
    // The sprite memory may last have been used with another element size. The block is kept and
    // its capacity is worked out again from its bytes, rounded down so that it cannot exceed the
    // memory: 100 elements of 96 bytes are 9600 bytes, which would be 150 elements if a sprite
    // instance took 64.
    if (stage->sprites.element_size != sizeof(fyr_sprite_instance)) {
        const u64 bytes = (u64)stage->sprites.element_size * stage->sprites.capacity;
        stage->sprites.element_size = sizeof(fyr_sprite_instance);
        stage->sprites.capacity = (u32)(bytes / sizeof(fyr_sprite_instance));
        stage->sprites.alignment = 16;
    }
    stage->sprites.count = 0;
    // Empties the uid lists of the four layers, keeping their memory. The second set is touched
    // just when the stage is double buffered.
    for (u32 l = 0; l < 4; ++l) {
        stage->sprite_uid_lists[0][l].count = 0;
        if (stage->flags & FYR_STAGE_DOUBLE_BUFFERED) stage->sprite_uid_lists[1][l].count = 0;
    }
    stage->emitter_states.count = 0;
    stage->effect_states.count = 0;
    // The outputs start from the first sprite buffer, as a new stage's do:
    // sprites link to the buffer they were written to, so the same seed
    // then replays the same sprites byte for byte.
    stage->sprite_buffer = 0;
}

// ---------------------------------------------------------------------------
// Freeing

void fyr_FreeStage(fyr_stage *stage) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return;
    // No other user, no running update, then no thread: the stop request
    // follows the checks under the same lock.
    {
        std::unique_lock<std::mutex> lock;
        fyr__lock_idle_stage(stage, lock, true);
        if (stage->thread_started) {
            // The stop request is stored before the notification and under the lock that waiters
            // use, so the thread cannot check for it, miss it and then fall asleep.
            fyr__store_stage_request(stage->thread_stop, 1);
            stage->update_requested.notify_all();
            fyr_thread_handle thread = stage->update_thread;
            // A thread woken from a wait on this lock must take it again before it can go on, so
            // joining while holding it would block both sides for good. The handle is copied out
            // before the lock is opened.
            lock.unlock();
            fyr__platform_join_thread(thread);
            lock.lock();
            stage->update_thread = nullptr;
            stage->thread_started = 0;
        }
    }
    // Jobs left on the stage's queue run now; then no worker may still hold it.
    fyr__complete_work_queue(&stage->work_queue);
    // From here on the stage's memory is taken apart, which is possible only because the update
    // thread has ended and the queue has been let go.
    fyr__release_work_queue(&stage->work_queue);

    // Everything the stage owns.
    fyr__free_particle_banks(stage);
    fyr__free_spawn_location_banks(stage);
    // Contents go before their containers throughout this part: batches before the groups, state
    // lists before the state arrays, buckets before their map.
    fyr__free_gpu_group_batches(stage);
    fyr__vector_free(&stage->gpu_groups);
    fyr__vector_free(&stage->gpu_group_keys);
    fyr__free_bank_map(&stage->free_particle_banks);
    fyr__free_bank_map(&stage->free_spawn_location_banks);
    fyr__vector_free(&stage->recording_list);
    fyr__vector_free(&stage->recording_extra);
    for (u32 b = 0; b < 2; ++b)
        for (u32 l = 0; l < 4; ++l) {
            fyr__vector_free(&stage->sprite_uid_lists[b][l]);
            fyr__vector_free(&stage->layer_sprite_buffers[b][l]);
        }
    fyr__vector_free(&stage->sprites);
    fyr__vector_free(&stage->effect_lists[0]);
    fyr__vector_free(&stage->effect_lists[1]);
    fyr__vector_free(&stage->control_list);
    // After a failed creation one of these arrays may be null. No state has been handed out then,
    // so there are no lists to free and the walk is skipped.
    if (stage->effect_states.data && stage->ribbon_emitter_states.data) fyr__free_state_lists(stage);
    fyr__free_ribbon_buckets(stage);
    fyr__storage_map_free(&stage->ribbon_buckets);
    fyr__vector_free(&stage->capture_emitters);
    fyr__vector_free(&stage->free_effect_states);
    fyr__vector_free(&stage->free_emitter_states);
    fyr__vector_free(&stage->free_ribbon_records);
    fyr__vector_free(&stage->free_ribbon_emitter_states);
    fyr_allocator *allocator = fyr__get_allocator();
    fyr_FreeMemory(allocator, stage->effect_states.data);
    fyr_FreeMemory(allocator, stage->emitter_states.data);
    fyr_FreeMemory(allocator, stage->ribbon_emitter_states.data);
    stage->effect_states.data = nullptr;
    stage->emitter_states.data = nullptr;
    stage->ribbon_emitter_states.data = nullptr;
    fyr__vector_free(&stage->ribbon_records);
    fyr__vector_free(&stage->spawn_work);
    fyr__vector_free(&stage->control_work);
    fyr__vector_free(&stage->ribbon_bucket_work);
    fyr__vector_free(&stage->age_work);
    fyr__vector_free(&stage->ribbon_control_work);
    fyr__vector_free(&stage->depth_sort_jobs);
    fyr__vector_free(&stage->spawn_queue);
    fyr__vector_free(&stage->advance_requests[0]);
    fyr__vector_free(&stage->advance_requests[1]);
    fyr__free_path_copy_blocks(stage, true);

    // Registry.
    fyr__unregister_stage(stage);

    // The stage.
    stage->update_requested.~condition_variable();
    // The members built by placement new are destroyed by hand, in the reverse of the order in
    // which they were constructed. The lock taken at the top was released at the end of its block,
    // which matters because destroying a mutex that is still locked is undefined.
    stage->update_done.~condition_variable();
    stage->update_lock.~mutex();
    stage->data_lock.~mutex();
    stage->slot_lock.~mutex();
    stage->tag = 0;
    fyr_FreeMemory(allocator, stage);
}

// ---------------------------------------------------------------------------
// Cached banks of descriptors

// Frees the banks cached under a uid in a free-bank map; their headers go to
// the free header list for reuse.
static void fyr__free_cached_banks(fyr_stage *stage, u32 uid, bool particle) {
    // One routine serves both kinds of bank, chosen by the last argument. A uid with no cached
    // banks is normal and returns at once. The caller holds slot_lock.
    fyr_storage_map *map = particle ? &stage->free_particle_banks : &stage->free_spawn_location_banks;
    fyr_vector *list = fyr__storage_map_get<fyr_vector>(map, uid);
    if (!list) return;
    for (u32 i = 0; i < list->count; ++i) {
        u32 index = *fyr__vector_at<u32>(list, i);
        if (particle) {
            fyr_particle_bank *bank = fyr__get_particle_bank(stage, index);
            fyr__soa_buffer_free(&bank->buffer);
            bank->removed = 0;
            bank->in_use = 0;
            // The bank's entry stays in the vector without a buffer, since removing it would shift
            // the indices that other emitters hold. The index is noted as free, so a later bank
            // can take the entry over.
            fyr__vector_push_back<u32>(&stage->free_particle_bank_headers, index);
        } else {
            fyr__soa_buffer_free(fyr__get_spawn_location_bank(stage, index));
            fyr__vector_push_back<u32>(&stage->free_spawn_location_headers, index);
        }
    }
    // The list lives inside the map entry, so its memory is freed while the entry still exists,
    // and the entry is removed after that.
    fyr__vector_free(list);
    fyr__storage_map_remove(map, uid);
}

void fyr_RemoveEffectFromStage(fyr_stage *stage, fyr_effect_descriptor *descriptor) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage) || !fyr__is_descriptor(descriptor)) return;
    {
        // The lock is confined to this block so that it is open again before the recursion below.
        // Each nested call takes it anew, and std::mutex must not be locked twice by the same
        // thread.
        std::lock_guard<std::mutex> lock(stage->slot_lock);
        fyr__free_cached_banks(stage, descriptor->uid, true);
        fyr__free_cached_banks(stage, descriptor->uid, false);
    }
    // Every descriptor below: emitters of sub-effects, and the emitters of an
    // effect itself.
    for (u32 i = 0; i < descriptor->children.count; ++i)
        fyr_RemoveEffectFromStage(stage, fyr__descriptor_at(&descriptor->children, i));
}

// Frees the cached banks of everything below the descriptor, but not those filed under its own
// uid. A descendant reached a second time does no harm: its map entry is gone by then and
// fyr__free_cached_banks returns early.
void fyr_RemoveChildrenFromStage(fyr_stage *stage, fyr_effect_descriptor *descriptor) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage) || !fyr__is_descriptor(descriptor)) return;
    if (descriptor->type == FYR_DESCRIPTOR_FOLDER)
        for (u32 i = 0; i < descriptor->children.count; ++i)
            fyr_RemoveChildrenFromStage(stage, fyr__descriptor_at(&descriptor->children, i));
    for (u32 i = 0; i < descriptor->children.count; ++i)
        fyr_RemoveEffectFromStage(stage, fyr__descriptor_at(&descriptor->children, i));
}

// ---------------------------------------------------------------------------
// Settings

void fyr__request_effect_advance(fyr_stage *stage, u32 effect_index, f32 target) {
    // Keeps one request per effect, holding the furthest target. With 500 pending, a request for
    // 300 changes nothing and one for 800 raises it to 800. The state flag avoids searching the
    // list for an effect that has no request; if the flag is set but no entry is found, a new one
    // is added.
    fyr_effect_state *e = fyr__get_effect_state(stage, effect_index);
    fyr_vector *requests = &stage->advance_requests[0];
    if (e->state_flags & FYR_EFFECT_STATE_ADVANCE) {
        for (u32 i = 0; i < requests->count; ++i) {
            fyr_advance_request *r = fyr__vector_at<fyr_advance_request>(requests, i);
            if (r->effect_index != effect_index) continue;
            if (target > r->target) r->target = target;
            return;
        }
    }
    e->state_flags |= FYR_EFFECT_STATE_ADVANCE;
    fyr__vector_push_back<fyr_advance_request>(requests, {effect_index, target});
}

void fyr_AdvanceEffectTime(fyr_stage *stage, u32 effect_index, f32 ms) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return;
    if (effect_index == FYR_INVALID_INDEX || effect_index >= stage->effect_capacity) return;
    if (effect_index >= stage->effect_states.count) return;  // never handed out: no state to advance
    // The warm-up compares the target with the time alive, which, unlike the
    // age, does not wrap at the loop length.
    const fyr_effect_state *e = fyr__get_effect_state(stage, effect_index);
    // The target is a point in the effect's life and not a duration: an effect alive for 250 ms
    // that is advanced by 1000 gets the target 1250. Two calls before the time alive has moved
    // therefore do not add up; the larger one counts.
    fyr__request_effect_advance(stage, effect_index, ms + e->time_alive);
}

void fyr_SetEffectPosition(fyr_stage *stage, u32 effect_index, fyr_vec3 position) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return;
    if (effect_index == FYR_INVALID_INDEX || effect_index >= stage->effect_capacity) return;
    fyr__get_effect_state(stage, effect_index)->position = position;
}

void fyr_SetStageCamera(fyr_stage *stage, fyr_vec3 camera_a, fyr_vec3 camera) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return;
    stage->camera_a = camera_a;
    stage->camera = camera;
}

// Restarts both generators of the stage. A seed of 0 is accepted and replaced as in
// fyr__seed_stage_states, so it does not bring back the clock seed.
void fyr_SetStageSeed(fyr_stage *stage, u64 seed) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return;
    fyr__seed_stage_states(stage, seed);
}

void fyr_SetStageFlag(fyr_stage *stage, bool on) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return;
    // On suspends spawning and off allows it again. The bit is changed atomically, so a change
    // made to another flag by another thread at the same moment is not lost.
    std::atomic_ref<u32> flags(stage->flags);
    if (on)
        flags.fetch_or(FYR_STAGE_SPAWNING_SUSPENDED);
    else
        flags.fetch_and(~FYR_STAGE_SPAWNING_SUSPENDED);
}

u32 fyr__reserve_particle_uids(fyr_stage *stage, u32 count) {
    // Reserves a run of consecutive uids and returns the first: with the counter at 100, a count
    // of 16 returns 100, the caller owns 100 to 115, and the next caller starts at 116. Relaxed
    // order is enough, as the number itself is all that threads share here. The counter wraps past
    // 32 bits, so uids are unique only within that range.
    return std::atomic_ref<u32>(stage->particle_uid_counter).fetch_add(count, std::memory_order_relaxed);
}

u32 fyr__reserve_ribbon_ids(fyr_stage *stage, u32 count) {
    // Works like fyr__reserve_particle_uids but on a counter of its own, so a ribbon id and a
    // particle uid may have the same value.
    return std::atomic_ref<u32>(stage->ribbon_id_counter).fetch_add(count, std::memory_order_relaxed);
}
