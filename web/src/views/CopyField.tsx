import { useEffect, useState } from 'react';
import { writeClipboard } from '../logic/clipboard';

export const COPIED_MS = 1_500;

export function CopyField({ label, value }: { label: string; value: string }) {
  const [copied, setCopied] = useState(0);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(0), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = async () => {
    if (await writeClipboard(value)) setCopied((n) => n + 1);
  };

  return (
    <label>
      {label}
      <div className="secret-row">
        <input type="text" readOnly value={value} />
        <button type="button" className="ghost copy-button" onClick={() => void copy()}>
          <span>{copied ? 'Copied' : 'Copy'}</span>
        </button>
      </div>
    </label>
  );
}
