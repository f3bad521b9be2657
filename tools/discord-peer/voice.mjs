// The voice world as the Discord client sees it: the signed-in user, the
// channels with their members, and the channel the user is in. Objects on
// the wire are built from the documented examples.
import { GET_CHANNEL_RESPONSE_EXAMPLE, VOICE_STATE_DISPATCH_EXAMPLE, copy } from './documented.mjs';

export const GUILD_ID = '199737254929760256';

// A member: { id, username, global_name, nick, avatar, bot, self_mute,
// self_deaf, mute, deaf, volume }; only id is needed.
export function voiceState(member) {
  const state = copy(VOICE_STATE_DISPATCH_EXAMPLE.data);
  state.user.id = member.id;
  state.user.username = member.username ?? `user${member.id.slice(-4)}`;
  state.user.discriminator = member.discriminator ?? '0';
  state.user.avatar = member.avatar ?? null;
  state.user.bot = member.bot ?? false;
  if (member.global_name !== undefined) state.user.global_name = member.global_name;
  state.nick = member.nick ?? state.user.username;
  state.volume = member.volume ?? 100;
  for (const flag of ['mute', 'deaf', 'self_mute', 'self_deaf']) state.voice_state[flag] = member[flag] ?? false;
  return state;
}

export class VoiceWorld {
  constructor({ user, channels = [], selected = null }) {
    this.user = user;
    this.channels = new Map();
    for (const c of channels) this.addChannel(c);
    this.selected = selected;
  }

  addChannel({ id, name, members = [] }) {
    this.channels.set(id, { id, name, members: new Map(members.map((m) => [m.id, { ...m }])) });
  }

  channel(id) {
    const c = this.channels.get(id);
    if (!c) throw new Error(`no channel ${id}`);
    return c;
  }

  // The Get Channel response's data for a channel (null for none); the user
  // is among its voice states while they sit in it.
  channelData(id) {
    if (id === null || !this.channels.has(id)) return null;
    const c = this.channel(id);
    const data = copy(GET_CHANNEL_RESPONSE_EXAMPLE.data);
    data.id = c.id;
    data.name = c.name;
    data.guild_id = GUILD_ID;
    const members = [...c.members.values()];
    if (this.selected === id && !c.members.has(this.user.id)) members.unshift(this.user);
    data.voice_states = members.map(voiceState);
    return data;
  }

  member(userId) {
    const c = this.selected === null ? null : this.channels.get(this.selected);
    return c?.members.get(userId) ?? null;
  }
}
