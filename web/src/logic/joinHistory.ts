import type { JoinHistoryEntry } from '../bridge/types';

export function newestFirst(entries: readonly JoinHistoryEntry[]): JoinHistoryEntry[] {
  return [...entries].reverse();
}

// Local time of day, hour as a plain number and two-digit minutes; nothing for 0.
export function entryTime(timestamp: number, locale?: string, timeZone?: string): string {
  if (!timestamp) return '';
  return new Date(timestamp).toLocaleTimeString(locale, { hour: 'numeric', minute: '2-digit', timeZone });
}

export function entryKindClass(kind: string): string {
  return `is-${kind}`;
}

export type EntryIcon = { icon: 'join' | 'leave' | 'channel'; title: string };

export function entryIcon(kind: string): EntryIcon {
  if (kind === 'join') return { icon: 'join', title: 'Joined' };
  if (kind === 'leave') return { icon: 'leave', title: 'Left' };
  return { icon: 'channel', title: 'Channel' };
}
