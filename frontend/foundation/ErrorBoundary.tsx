import { Component, type ComponentChildren } from "preact";
import { logToShell } from "./logToShell";

/** What stands in place of a screen that failed to draw. */
export const screenFailedText = "이 화면을 보여주지 못했어요.";

export interface ErrorBoundaryProps {
  /** Names the screen in the log line: "render NAME: ERROR". */
  name: string;
  /** Called once the failure is logged, for a screen that should rather go away (a dialog). */
  onError?: () => void;
  children: ComponentChildren;
}

interface ErrorBoundaryState {
  failed: boolean;
}

/**
 * Keeps a screen that throws while it draws from taking the rest of the window with it: the error
 * is logged, and one short line stands in the screen's place until the boundary is drawn anew (its
 * parent draws it with another key, or it is unmounted and mounted again).
 */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { failed: false };

  static getDerivedStateFromError(): ErrorBoundaryState {
    return { failed: true };
  }

  override componentDidCatch(error: unknown): void {
    logToShell("error", `render ${this.props.name}: ${String(error)}`);
    this.props.onError?.();
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <p
        role="alert"
        data-failed-screen={this.props.name}
        class="m-2 rounded-lg bg-white px-3 py-2 text-sm text-slate-500"
      >
        {screenFailedText}
      </p>
    );
  }
}
