import { invoke, type HostBridge } from './bridge/bridge';
import { DEFAULT_VIEW_OPTIONS, type ViewOptions } from './bridge/types';
import { loadThenSubscribe, on } from './logic/loadThenSubscribe';

type MotionWishes = Pick<ViewOptions, 'reduce_motion' | 'desktop_reduce_motion'>;

// Whether the page takes its reduced-motion look: the user's option, the
// desktop's wish (which the host reads from the system, as the web engine
// never passes it on) or the browser's own prefers-reduced-motion.
export const reducesMotion = (view: MotionWishes, browserAsks: boolean) =>
  view.reduce_motion || view.desktop_reduce_motion || browserAsks;

// Keeps the class reduce-motion on <html>, which the styles' reduced-motion
// rules follow, in step with the view options and the browser's preference.
export function followReducedMotion(doc: Document, bridge: HostBridge): void {
  const media = doc.defaultView?.matchMedia?.('(prefers-reduced-motion: reduce)');
  let view: MotionWishes = DEFAULT_VIEW_OPTIONS;
  const show = () => doc.documentElement.classList.toggle('reduce-motion', reducesMotion(view, media?.matches ?? false));
  const take = (next: ViewOptions) => {
    view = next;
    show();
  };
  show();
  media?.addEventListener('change', show);
  loadThenSubscribe(bridge, {
    load: () => invoke(bridge, 'get_view_options'),
    apply: take,
    failed: (error) => console.warn('could not read the view options', error),
    events: [on('view-options-changed', take)],
  });
}
