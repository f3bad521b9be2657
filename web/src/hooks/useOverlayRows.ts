import { useEffect, useRef, useState } from 'react';
import type { OverlayState } from '../bridge/types';
import { QuietTracker } from '../logic/quietRows';
import { changedInPlace, RowTracker, type OverlayRow } from '../logic/rows';
import { DomSpeakingMarks } from './speakingMarks';

export interface OverlayRows {
  rows: OverlayRow[];
  // Members silent long enough to fade in the "only speaking" layout.
  quiet: ReadonlySet<string>;
  // Where a row hears of its member changing alone.
  tracker: RowTracker;
  // Where a row's element takes its speaking mark straight from a change.
  marks: DomSpeakingMarks;
  // Takes an overlay state; false when only some members changed in place
  // (a speaking mark) and just their rows redraw.
  show: (state: OverlayState) => boolean;
}

// The overlay's rows with their join and leave marks, and its quiet members,
// fed one overlay state after another.
export function useOverlayRows(): OverlayRows {
  const [rows, setRows] = useState<OverlayRow[]>([]);
  const [quiet, setQuiet] = useState<ReadonlySet<string>>(new Set());
  const marks = useRef<DomSpeakingMarks | null>(null);
  if (!marks.current) marks.current = new DomSpeakingMarks();
  const tracker = useRef<RowTracker | null>(null);
  if (!tracker.current) tracker.current = new RowTracker(setRows, marks.current);
  const quietTracker = useRef<QuietTracker | null>(null);
  if (!quietTracker.current) quietTracker.current = new QuietTracker(setQuiet);
  const shown = useRef<OverlayState | null>(null);

  useEffect(
    () => () => {
      tracker.current?.dispose();
      quietTracker.current?.dispose();
    },
    [],
  );

  const show = (state: OverlayState) => {
    const before = shown.current;
    shown.current = state;
    const changed = before ? changedInPlace(before, state) : null;
    const whole = !(changed && tracker.current!.patch(changed));
    if (whole) {
      tracker.current!.update(state);
      quietTracker.current!.update(state.users);
    } else {
      quietTracker.current!.changed(changed!);
    }
    return whole;
  };

  return { rows, quiet, tracker: tracker.current, marks: marks.current, show };
}
