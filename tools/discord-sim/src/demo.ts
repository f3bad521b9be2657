// The demo channel: a handful of members who talk, mute, deafen, leave and
// come back on a loop, for showing the overlay without a Discord client.
import { Control } from "./control";
import { Simulator } from "./simulator";

export const DEMO_CHANNEL = "200000000000000001";

const MEMBERS = [
    { id: "300000000000000001", username: "ava.k", global_name: "Ava" },
    { id: "300000000000000002", username: "bjorn", global_name: "Björn", nick: "Bear" },
    { id: "300000000000000003", username: "chloe_", global_name: null },
    { id: "300000000000000004", username: "devi", global_name: "Devi", self_mute: true },
    { id: "300000000000000005", username: "echo", global_name: "Echo Bot", bot: true },
];

function pick<T>(items: T[]): T {
    return items[Math.floor(Math.random() * items.length)];
}

function between(min: number, max: number): number {
    return min + Math.random() * (max - min);
}

type Send = (command: Record<string, unknown>) => Promise<unknown>;

/** Sets up the demo world through the control commands and starts its loop. */
export async function startDemo(sim: Simulator, control: Control): Promise<() => void> {
    const run: Send = (command) => control.execute(command).catch(() => undefined);
    sim.behaviour.authorize_delay_ms = 1200;
    sim.behaviour.accept_any_token = true;
    await run({ cmd: "channel", channel_id: DEMO_CHANNEL, name: "Squad voice", members: MEMBERS, select: true });

    const timers = new Set<NodeJS.Timeout>();
    let stopped = false;
    const later = (ms: number, fn: () => void) => {
        const t = setTimeout(() => {
            timers.delete(t);
            if (!stopped) fn();
        }, ms);
        timers.add(t);
    };
    const present = () => [...sim.world.channel(DEMO_CHANNEL).members.keys()].filter((id) => id !== sim.world.me.id);
    const away = new Set<string>();

    const talk = () => {
        const who = present().filter((id) => !sim.world.channel(DEMO_CHANNEL).members.get(id)?.self_mute);
        if (who.length > 0) {
            const user = pick(who);
            void run({ cmd: "speak", channel_id: DEMO_CHANNEL, user_id: user, speaking: true });
            later(between(400, 2600), () => void run({ cmd: "speak", channel_id: DEMO_CHANNEL, user_id: user, speaking: false }));
        }
        later(between(300, 1400), talk);
    };
    const toggle = () => {
        const ids = present();
        if (ids.length > 0) {
            const id = pick(ids);
            const m = sim.world.channel(DEMO_CHANNEL).members.get(id)!;
            const change = Math.random() < 0.7 ? { self_mute: !m.self_mute } : { self_deaf: !m.self_deaf, self_mute: !m.self_deaf };
            void run({ cmd: "update", channel_id: DEMO_CHANNEL, user_id: id, ...change });
        }
        later(between(5000, 11000), toggle);
    };
    const comeAndGo = () => {
        const candidates = MEMBERS.filter((m) => !away.has(m.id) && m.id !== MEMBERS[0].id);
        if (candidates.length > 0) {
            const m = pick(candidates);
            away.add(m.id);
            void run({ cmd: "leave", channel_id: DEMO_CHANNEL, user_id: m.id });
            later(between(6000, 12000), () => {
                away.delete(m.id);
                void run({ cmd: "join", channel_id: DEMO_CHANNEL, member: m });
            });
        }
        later(between(15000, 25000), comeAndGo);
    };
    later(500, talk);
    later(4000, toggle);
    later(12000, comeAndGo);
    return () => {
        stopped = true;
        for (const t of timers) clearTimeout(t);
    };
}
