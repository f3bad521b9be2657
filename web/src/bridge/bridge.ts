import type { CommandName, Commands, EventName, Events } from './types';

export type Unlisten = () => void;

// What the views may do with the host: call a command, follow an event.
export interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

export function invoke<C extends CommandName>(
  bridge: HostBridge,
  command: C,
  ...args: Commands[C]['args'] extends void ? [] : [Commands[C]['args']]
): Promise<Commands[C]['result']> {
  return bridge.invoke(command, (args[0] ?? {}) as Record<string, unknown>) as Promise<Commands[C]['result']>;
}

export function listen<E extends EventName>(
  bridge: HostBridge,
  event: E,
  handler: (payload: Events[E]) => void,
): Promise<Unlisten> {
  return bridge.listen(event, handler as (payload: unknown) => void);
}

// Failures reach the views as whatever the bridge rejected with; views show text.
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  try {
    return String(error);
  } catch {
    return 'Unknown error';
  }
}
