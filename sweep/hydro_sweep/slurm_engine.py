"""A Slurm job array as the engine: OUTPUT/slurm/rows.sbatch runs one row per array task (the
row runner, by the task's index), OUTPUT/slurm/summary.sbatch the summary after them. The jobs
are Python scripts whose paths and names are bytes literals, so no shell reads them."""
import shutil
import subprocess
import sys

from .safe_tree import shown

ROWS_SCRIPT = "rows.sbatch"
SUMMARY_SCRIPT = "summary.sbatch"


class SlurmError(Exception):
    pass


def check_available(mode):
    if mode == "submit" and shutil.which("sbatch") is None:
        raise SlurmError("Slurm's sbatch is not here (Debian/Ubuntu: apt-get install slurm-client),"
                         " or write the job scripts with --slurm-script")


def _literal(text):
    return repr(text.encode("utf-8", "surrogateescape"))


def rows_script(python, self_path, output, program, names):
    lines = ["#!%s" % python,
             "#SBATCH --job-name=soilsweep-rows",
             "#SBATCH --array=1-%d" % len(names),
             "#SBATCH --ntasks=1",
             "#SBATCH --output=/dev/null",
             "# One row of a sweep laid out by soilsweep, picked by the array task's index.",
             "import os",
             "PYTHON = %s" % _literal(python),
             "SOILSWEEP = %s" % _literal(self_path),
             "OUTPUT = %s" % _literal(output),
             "SOILCOL = %s" % _literal(program),
             "NAMES = [%s]" % ", ".join(_literal(n) for n in names),
             'name = NAMES[int(os.environ["SLURM_ARRAY_TASK_ID"]) - 1]',
             'os.execv(PYTHON, [PYTHON, SOILSWEEP, b"--run-row", OUTPUT, name, SOILCOL, b"1", '
             'b"1", b"0"])']
    return ("\n".join(lines) + "\n").encode("ascii")


def summary_script(python, self_path, output):
    lines = ["#!%s" % python,
             "#SBATCH --job-name=soilsweep-summary",
             "#SBATCH --ntasks=1",
             "#SBATCH --output=/dev/null",
             "# The summary of a sweep whose rows ran as a job array.",
             "import os",
             "PYTHON = %s" % _literal(python),
             "os.execv(PYTHON, [PYTHON, %s, b\"--summarise\", %s])"
             % (_literal(self_path), _literal(output))]
    return ("\n".join(lines) + "\n").encode("ascii")


def _submit(args):
    done = subprocess.run(["sbatch", "--parsable"] + args, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise SlurmError("sbatch refused the job: %s"
                         % done.stderr.decode("utf-8", "replace").strip())
    return done.stdout.decode("ascii", "replace").strip().split(";")[0]


def sweep(o, out, python, self_path, program, todo, done_before):
    """Writes the job scripts and, with --slurm, submits the rows and the summary after them."""
    say = lambda text: sys.stdout.write("soilsweep: %s\n" % text)
    with out.folder("slurm", make=True) as folder:
        if todo:
            folder.write_whole(ROWS_SCRIPT, rows_script(python, self_path, out.path, program,
                                                        todo), 0o777)
        folder.write_whole(SUMMARY_SCRIPT, summary_script(python, self_path, out.path), 0o777)
        rows_job = folder.where(ROWS_SCRIPT)
        summary_job = folder.where(SUMMARY_SCRIPT)
    say("%d of %d rows to run (%d finished before)" % (len(todo), len(todo) + done_before,
                                                       done_before))
    if o.slurm == "script":
        say("job scripts written: submit them with\n  sbatch %s\n  sbatch "
            "--dependency=afterany:ROWS_JOB_ID %s" % (shown(rows_job), shown(summary_job)))
        return 0
    after = []
    if todo:
        rows_id = _submit(o.slurm_options + [rows_job])
        after = ["--dependency=afterany:%s" % rows_id]
        say("rows submitted as job array %s" % rows_id)
    summary_id = _submit(o.slurm_options + after + [summary_job])
    say("summary submitted as job %s: %s when it has run"
        % (summary_id, shown(out.where("summary.txt"))))
    return 0
