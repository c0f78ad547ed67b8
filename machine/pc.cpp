// The PC as a whole: assembly at power-on, event dispatch, the run.
#include "machine/pc_internal.h"

#include <cstring>

namespace pc {

namespace {

// Assembles the machine, runs a program on it and routes its scheduled events. pc_create powers
// the parts on; pc_run binds the Pc, calls the entry function and turns a return or an exception
// into a RunResult. Meanwhile pc_dispatch_event advances the clock and passes timer, retrace and
// limit events on. Frames point back to their Pc, so pixels are rendered only when asked for.
const uint8_t* video_memory(const Pc& pc) { return pc.mem.low.get() + kVideoMemoryAddress; }

void destroy(Pc* pc) {
    if (!pc) return;
    slot_remove(pc->slot);
    delete pc;
}

void flush_card(Pc& pc) {
    if (pc.slot.card) gus_flush(*pc.slot.card, pc.sched.now);
}

void hand_out_frame(Pc& pc, uint64_t number) {
    trace_frame(pc.trace, pc.sched.now, number);
    if (pc.frame_sink) {
        Frame frame;
        frame.source = &pc;
        frame.number = number;
        frame.clock = pc.sched.now;
        frame.text_mode = pc.vga.text_mode;
        pc.frame_sink(frame);
    }
    // Sound goes out once per retrace, after the frame sink has had its frame.
    flush_card(pc);
}

}  // namespace

void pc_dispatch_event(Pc& pc, const Event& event) {
    // Time never runs backwards: an event due at 1000 but dispatched at 1005 leaves the clock at
    // 1005, while the PIT still gets 1000.
    if (pc.sched.now < event.time) pc.sched.now = event.time;
    switch (event.kind) {
    case EventKind::kPitPeriodEnd:
        pit_period_end(pc.pit, pc.sched, event.time);
        pic_raise_irq0(pc.pic);
        cpu_refresh_attention(pc);
        break;
    case EventKind::kVgaRetrace:
        hand_out_frame(pc, vga_retrace_begins(pc.vga, pc.sched));
        break;
    case EventKind::kRunLimit:
        // This event is already being dispatched, so its id is dropped before the throw; 0 means
        // no limit is scheduled.
        pc.limit_event = 0;
        throw RunStopped{true};
    }
}

std::unique_ptr<Pc, void (*)(Pc*)> pc_create(const Config& config) {
    // Owned from the start, so a throw in a later step, such as a failed allocation, still goes
    // through destroy.
    std::unique_ptr<Pc, void (*)(Pc*)> owner(new Pc, destroy);
    Pc& pc = *owner;
    pc.config = config;
    pc.mem = memory_create(config.dpmi_memory_bytes);
    pc.cpu.stack = FarPointer{kInitialStackOffset, kDataSelector};
    vectors_power_on(pc.vectors);
    dos_build_process(pc);
    pit_power_on(pc.pit, pc.sched);
    vga_power_on(pc.vga, pc.sched);
    if (config.gus_port) {
        slot_insert(pc.slot, *config.gus_port, pc.sched.now);
        gus_set_muted_voices(*pc.slot.card, config.gus_muted_voices);
    }
    bus_map(pc.bus, pc.slot);
    return owner;
}

void pc_attach_frame_sink(Pc& pc, FrameSink sink) { pc.frame_sink = std::move(sink); }

void pc_attach_audio_sink(Pc& pc, AudioSink sink) {
    // Without a card the sink is dropped, not kept for later.
    if (pc.slot.card) gus_set_audio_sink(*pc.slot.card, std::move(sink));
}

void pc_mix_audio_beside(Pc& pc) {
    if (pc.slot.card) gus_mix_beside(*pc.slot.card);
}

void pc_wait_for_audio(Pc& pc) {
    if (pc.slot.card) gus_wait_for_sink(*pc.slot.card);
}

void pc_attach_trace(Pc& pc, TraceSink sink) {
    trace_attach(pc.trace, std::move(sink));
    if (pc.trace.enabled) {
        // The trace and stop requests are separate bits of one atomic value, so changing one keeps
        // the other.
        pc.whole_way.fetch_or(kWholeWayTraced);
    } else {
        pc.whole_way.fetch_and(static_cast<uint8_t>(~kWholeWayTraced));
    }
}

RunResult pc_run(Pc& pc, void (*entry)(), std::optional<Clock> limit) {
    RunResult result;
    // Put back at the end, so a run started inside another leaves the outer Pc bound.
    Pc* previous = pc_bound();
    pc_bind(&pc);
    pc.running = true;
    if (limit) pc.limit_event = sched_add(pc.sched, *limit, EventKind::kRunLimit);
    try {
        entry();
        // A program that simply returns ends as if it terminated with 0.
        trace_exit(pc.trace, pc.sched.now, 0);
    } catch (const ProgramExit& exit) {
        result.exit_code = exit.code;
        trace_exit(pc.trace, pc.sched.now, exit.code);
    } catch (const RunStopped& stop) {
        result.hit_limit = stop.limit;
        result.stopped = !stop.limit;
        result.exit_code = stop.limit ? kLimitExitCode : kStoppedExitCode;
    } catch (const ProgramFault& fault) {
        result.fault = true;
        result.error = fault.what();
        result.exit_code = kFaultExitCode;
    }
    // A run that ends early would otherwise leave its limit event behind to stop a later run.
    sched_cancel(pc.sched, pc.limit_event);
    pc.limit_event = 0;
    // An exception may have unwound out of an interrupt handler before the depth was counted back
    // down.
    pc.cpu.interrupt_depth = 0;
    flush_card(pc);
    // Cleared at the end, not the start: a request made just before the run
    // (a signal while the host set up) still stops it.
    pc.whole_way.fetch_and(static_cast<uint8_t>(~kWholeWayStop));
    pc.running = false;
    pc_bind(previous);
    result.clock = pc.sched.now;
    return result;
}

void pc_request_stop(Pc& pc) { pc.whole_way.fetch_or(kWholeWayStop); }

bool pc_stop_requested(const Pc& pc) { return (pc.whole_way.load() & kWholeWayStop) != 0; }

Clock pc_clock(const Pc& pc) { return pc.sched.now; }

Clock pc_last_irq_clock(const Pc& pc) { return pc.cpu.last_irq_clock; }

void pc_screen_rgb(const Pc& pc, uint8_t* rgb_out) {
    vga_render_rgb(pc.vga, video_memory(pc), rgb_out);
}

bool pc_text_mode(const Pc& pc) { return pc.vga.text_mode; }

const uint8_t* frame_rgb(const Frame& frame) {
    // A frame without a source carries its own pixels.
    if (!frame.source) return frame.rgb;
    Pc& pc = *frame.source;
    const uint64_t version = vga_screen_version(pc.vga, video_memory(pc));
    // Repeated calls reuse the picture until the screen version changes. It shows the screen as it
    // stands at the call, not at the frame's clock, and the returned buffer belongs to the Pc and
    // is overwritten by the next rendering.
    if (version != pc.screen_rgb_version) {
        pc.screen_rgb.resize(kScreenBytes * 3);
        vga_render_rgb(pc.vga, video_memory(pc), pc.screen_rgb.data());
        pc.screen_rgb_version = version;
    }
    return pc.screen_rgb.data();
}

uint64_t frame_screen_version(const Frame& frame) {
    if (!frame.source) return 0;
    return vga_screen_version(frame.source->vga, video_memory(*frame.source));
}

}  // namespace pc
