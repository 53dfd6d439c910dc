#!/usr/bin/env python3
"""The include checker run on small trees made for each case: what it must
refuse (exit 1 and the reason) and what it must let through (exit 0)."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check-includes")


def load_checker():
    loader = importlib.machinery.SourceFileLoader("check_includes", SCRIPT)
    spec = importlib.util.spec_from_loader("check_includes", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    # The real tree's debts name files these trees do not have.
    module.VORN_DEBTS = set()
    return module


class CheckIncludesTests(unittest.TestCase):
    def run_on(self, files, **tables):
        checker = load_checker()
        for name, value in tables.items():
            setattr(checker, name, value)
        with tempfile.TemporaryDirectory() as root:
            for path, includes in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write("".join(f'#include "{target}"\n' for target in includes))
            out = io.StringIO()
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
                code = checker.main(["--root", root])
        return code, out.getvalue()

    def test_downward_includes_pass(self):
        code, out = self.run_on({
            "Vorn/main.cpp": ["Vorn/App/VornApp.h"],
            "Vorn/App/VornApp.h": ["Vorn/Window/WindowRootView.h", "Vorn/Platform/AppSupportRoot.h"],
            "Vorn/Window/WindowRootView.h": ["Vorn/views/VornModal.h", "Vorn/Canvas/State/CanvasState.h"],
            "Vorn/views/VornModal.h": ["Vorn/Theme/ThemeManager.h"],
            "Vorn/Canvas/State/CanvasState.h": ["Vorn/Canvas/Marks/WritingDraft.h", "Vorn/sync/RemoteVault.h"],
            "Vorn/Vault/Services/Manager/VaultManager.h": ["Vorn/Vault/Services/Index/WorkspaceIndex.h"],
            "Vorn/Vault/Services/Index/WorkspaceIndex.h": ["Vorn/Vault/Services/Manager/VaultLog.h"],
        })
        self.assertEqual((code, out), (0, ""))

    def test_an_include_of_a_higher_layer_is_refused(self):
        code, out = self.run_on({"Vorn/Platform/Bookmark.h": ["Vorn/Window/WindowRootView.h"]})
        self.assertEqual(code, 1)
        self.assertIn("Vorn/Platform/Bookmark.h:1: Vorn/Window/WindowRootView.h "
                      "(Vorn/Platform may not include Vorn/Window, which is above it)", out)

    def test_a_folder_of_the_same_layer_needs_an_entry(self):
        files = {"Vorn/Canvas/Marks/WritingDraft.h": ["Vorn/Canvas/Links/DerivedLabelMemo.h"]}
        code, out = self.run_on(files)
        self.assertEqual(code, 1)
        self.assertIn("(Vorn/Canvas/Marks may not include Vorn/Canvas/Links, which is beside it)", out)
        code, _ = self.run_on(files, VORN_BESIDE={("Vorn/Canvas/Marks", "Vorn/Canvas/Links")})
        self.assertEqual(code, 0)

    def test_a_cycle_between_folders_is_printed(self):
        both_ways = {("Vorn/Canvas/Marks", "Vorn/Canvas/Links"), ("Vorn/Canvas/Links", "Vorn/Canvas/Marks")}
        code, out = self.run_on({
            "Vorn/Canvas/Marks/WritingDraft.h": ["Vorn/Canvas/Links/DerivedLabelMemo.h"],
            "Vorn/Canvas/Links/DerivedLabelMemo.cpp": ["Vorn/Canvas/Marks/WritingDraft.h"],
        }, VORN_BESIDE=both_ways)
        self.assertEqual(code, 1)
        self.assertIn("folders include each other in a cycle: "
                      "Vorn/Canvas/Links -> Vorn/Canvas/Marks -> Vorn/Canvas/Links", out)

    def test_a_debt_is_let_through_and_left_out_of_the_cycle_check(self):
        files = {
            "Vorn/Canvas/State/CanvasStateMarks.cpp": ["Vorn/Canvas/Handlers/InkCRDTOperations.h"],
            "Vorn/Canvas/Handlers/InkCRDTOperations.cpp": ["Vorn/Canvas/State/CanvasState.h"],
        }
        debt = ("Vorn/Canvas/State/CanvasStateMarks.cpp", "Vorn/Canvas/Handlers/InkCRDTOperations.h")
        self.assertEqual(self.run_on(files)[0], 1)
        self.assertEqual(self.run_on(files, VORN_DEBTS={debt}), (0, ""))

    def test_a_paid_debt_must_leave_the_list(self):
        debt = ("Vorn/Platform/Bookmark.h", "Vorn/Window/WindowRootView.h")
        code, out = self.run_on({"Vorn/Platform/Bookmark.h": []}, VORN_DEBTS={debt})
        self.assertEqual(code, 1)
        self.assertIn("Vorn/Platform/Bookmark.h: no longer includes Vorn/Window/WindowRootView.h", out)

    def test_the_root_of_vorn_holds_main_alone(self):
        code, out = self.run_on({"Vorn/main.cpp": [], "Vorn/ColorScheme.h": []})
        self.assertEqual(code, 1)
        self.assertIn("Vorn/ColorScheme.h: the root of Vorn/ holds main.cpp alone", out)

    def test_a_folder_outside_the_order_is_refused(self):
        code, out = self.run_on({"Vorn/Gadgets/Gadget.h": ["Vorn/Platform/Bookmark.h"]})
        self.assertEqual(code, 1)
        self.assertIn("Vorn/Gadgets/Gadget.h: Vorn/Gadgets has no place in VORN_LAYERS", out)
        self.assertIn("Vorn/Gadgets or Vorn/Platform has no place in the layering", out)

    def test_tests_may_include_anything(self):
        code, _ = self.run_on({"Vorn/tests/WindowTests.cpp": ["Vorn/Window/WindowRootView.h"],
                               "Vorn/Platform/Bookmark.h": []})
        self.assertEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
