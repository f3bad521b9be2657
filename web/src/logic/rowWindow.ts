// A long member list draws only the rows in and near its visible part; two
// spacers stand in for the rest, so the list keeps its full length, its
// scroll bar and every row's place. Lists shorter than this are drawn whole.
export const WINDOW_FROM = 100;

// The rows to draw, [first, end), and the sizes of the spacers before and
// after them (0: no spacer).
export interface RowWindow {
  first: number;
  end: number;
  before: number;
  after: number;
}

// `sizes`: each row's extent along the list, the gap after it included;
// `gap`: the gap the layout puts between two items (a spacer is an item too);
// `scroll`, `view`: the visible part; `margin`: how far beyond it rows are drawn.
export function rowWindow(sizes: readonly number[], gap: number, scroll: number, view: number, margin: number): RowWindow {
  const n = sizes.length;
  if (n === 0) return { first: 0, end: 0, before: 0, after: 0 };
  const starts = new Float64Array(n + 1);
  for (let i = 0; i < n; i++) starts[i + 1] = starts[i] + sizes[i];
  const from = scroll - margin;
  const to = scroll + view + margin;
  // The last row starting at or before `from`, and the first starting at or after `to`.
  let first = firstAtOrAfter(starts, n, from);
  if (first === n || starts[first] > from) first = Math.max(0, first - 1);
  const end = Math.max(first + 1, firstAtOrAfter(starts, n, to));
  return {
    first,
    end,
    before: first > 0 ? Math.max(0, starts[first] - gap) : 0,
    after: end < n ? Math.max(0, starts[n] - starts[end] - gap) : 0,
  };
}

// The smallest i in [0, n] with starts[i] >= value (n when none).
function firstAtOrAfter(starts: Float64Array, n: number, value: number): number {
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
