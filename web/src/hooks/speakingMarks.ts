import type { SpeakingMarks } from '../logic/rows';

// The speaking rings of the rows in the page, drawn straight onto their
// elements: a speaking mark is the change a storm brings by the hundred a
// second, and toggling two classes costs the page far less than drawing the
// row again. A row's element is attached while it is in the page; React
// still writes the class from the row's data whenever it draws the row, and
// that data always carries the newest mark, so the two never disagree.
export class DomSpeakingMarks implements SpeakingMarks {
  private readonly rows = new Map<string, HTMLElement>();

  attach(id: string, row: HTMLElement | null): void {
    if (row) this.rows.set(id, row);
    else this.rows.delete(id);
  }

  show(id: string, speaking: boolean): void {
    const row = this.rows.get(id);
    if (!row) return;
    row.classList.toggle('speaking', speaking);
    row.querySelector(':scope > .avatar-wrap')?.classList.toggle('speaking', speaking);
  }
}
