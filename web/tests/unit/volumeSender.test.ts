import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createVolumeSender } from '../../src/logic/volumeSender';

// A host that answers only when told to.
function slowHost() {
  const sent: number[] = [];
  const answers: Array<{ ok: () => void; fail: (text: string) => void }> = [];
  const send = (volume: number) =>
    new Promise<void>((ok, fail) => {
      sent.push(volume);
      answers.push({ ok, fail });
    });
  return { sent, send, answer: () => answers.shift()!.ok(), reject: (t: string) => answers.shift()!.fail(t), waiting: () => answers.length };
}

describe('volume sender', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('sends the first value, then at most one per answer, and always the last', async () => {
    const host = slowHost();
    const reports: Array<string | null> = [];
    const sender = createVolumeSender(host.send, (e) => reports.push(e));

    for (let v = 1; v <= 10; v++) sender.push(v);
    expect(host.sent).toEqual([1]);

    host.answer();
    await vi.advanceTimersByTimeAsync(49);
    expect(host.sent).toEqual([1]); // the 50 ms pause after an answer
    await vi.advanceTimersByTimeAsync(1);
    expect(host.sent).toEqual([1, 10]);

    for (let v = 11; v <= 20; v++) sender.push(v);
    expect(host.waiting()).toBe(1);
    host.answer();
    await vi.advanceTimersByTimeAsync(50);
    expect(host.sent).toEqual([1, 10, 20]);

    host.answer();
    await vi.advanceTimersByTimeAsync(500);
    expect(host.sent).toEqual([1, 10, 20]);
    expect(reports).toEqual([null, null, null]);
  });

  it('reports a failure, keeps going, and clears the error on the next success', async () => {
    const host = slowHost();
    const reports: Array<string | null> = [];
    const sender = createVolumeSender(host.send, (e) => reports.push(e));
    sender.push(5);
    sender.push(6);
    host.reject('Not connected to Discord.');
    await vi.advanceTimersByTimeAsync(50);
    expect(reports).toEqual(['Not connected to Discord.']);
    expect(host.sent).toEqual([5, 6]);
    host.answer();
    await vi.advanceTimersByTimeAsync(50);
    expect(reports).toEqual(['Not connected to Discord.', null]);
  });

  it('starts a new loop after an idle pause, and still sends after being disposed', async () => {
    const host = slowHost();
    const reports: Array<string | null> = [];
    const sender = createVolumeSender(host.send, (e) => reports.push(e));
    sender.push(1);
    host.answer();
    await vi.advanceTimersByTimeAsync(100);
    sender.push(2);
    expect(host.sent).toEqual([1, 2]);
    sender.dispose();
    host.answer();
    await vi.advanceTimersByTimeAsync(100);
    expect(reports).toEqual([null]);
  });
});
