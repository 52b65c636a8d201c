// A button that copies a text and reads "Copied" for 2 s; a refused copy reports its sentence.

import {useEffect, useState} from 'react';

export const COPIED_MS = 2000;

export interface CopyButtonProps {
  label: string;
  text: string;
  onFailure: () => void;
  clipboard?: Pick<Clipboard, 'writeText'>;
}

export function CopyButton({label, text, onFailure, clipboard}: CopyButtonProps) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <button
      type="button"
      className="btn-secondary"
      onClick={async () => {
        try {
          const board = clipboard ?? navigator.clipboard;
          if (!board) throw new Error('no clipboard');
          await board.writeText(text);
          setCopied(true);
        } catch {
          onFailure();
        }
      }}
    >
      {copied ? 'Copied' : label}
    </button>
  );
}
